#include "lv2/Turtle.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "lv2/PortTable.h"

namespace cadenz::lv2 {

namespace {

const char* const kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// Room on the notify port for the two patch:Set messages of the click file:
// a path of the longest kind the plug-in takes, and a problem that names it.
constexpr int kNotifyBytes = 16384;

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Decimal(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

void WriteScalePoints(std::ostream& out, const std::vector<std::string>& labels)
{
    for (std::size_t i = 0; i < labels.size(); ++i)
        out << (i == 0 ? "\t\tlv2:scalePoint " : " ,\n\t\t\t") << "[ rdfs:label "
            << Quoted(labels[i]) << " ; rdf:value " << i << " ]";
    out << " ;\n";
}

void WriteAtomPort(std::ostream& out, const PortInfo& port)
{
    const bool input = port.kind == EPortKind::PatchIn;
    out << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , atom:AtomPort ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n";
    if (port.kind == EPortKind::MidiOut) {
        out << "\t\tatom:supports midi:MidiEvent ;\n";
    } else {
        out << "\t\tatom:supports patch:Message ;\n\t\tlv2:designation lv2:control ;\n";
        if (!input)
            out << "\t\trsz:minimumSize " << kNotifyBytes << " ;\n";
    }
    out << "\t\tlv2:portProperty lv2:connectionOptional ;\n";
}

void WriteControlPort(std::ostream& out, const PortInfo& port,
                      const std::vector<std::string>& soundNames)
{
    const bool input = port.kind == EPortKind::ControlIn;
    out << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:ControlPort ;\n";
    if (input)
        out << "\t\tlv2:default " << Decimal(port.defaultValue) << " ;\n";
    out << "\t\tlv2:minimum " << Decimal(port.minimum) << " ;\n"
        << "\t\tlv2:maximum " << Decimal(port.maximum) << " ;\n";
    if (port.unit != nullptr)
        out << "\t\tunits:unit units:" << port.unit << " ;\n";
    static constexpr struct {
        unsigned flag;
        const char* property;
    } kProperties[] = {{kInteger, "lv2:integer"}, {kToggled, "lv2:toggled"},
                       {kEnumeration, "lv2:enumeration"}};
    for (const auto& p : kProperties)
        if ((port.flags & p.flag) != 0)
            out << "\t\tlv2:portProperty " << p.property << " ;\n";
    if ((port.flags & kReopens) != 0)
        out << "\t\tlv2:portProperty pprop:notAutomatic , pprop:expensive ;\n";
    if ((port.flags & kHundredths) != 0)
        out << "\t\tpprop:rangeSteps "
            << static_cast<int>(std::lround((port.maximum - port.minimum) * 100.0f)) + 1 << " ;\n";
    if ((port.flags & kSoundNames) != 0)
        WriteScalePoints(out, soundNames);
    else if (!port.labels.empty())
        WriteScalePoints(out, std::vector<std::string>(port.labels.begin(), port.labels.end()));
}

void WritePort(std::ostream& out, uint32_t index, const PortInfo& port,
               const std::vector<std::string>& soundNames)
{
    out << (index == 0 ? "\tlv2:port [\n" : " , [\n");
    switch (port.kind) {
    case EPortKind::AudioIn:
    case EPortKind::AudioOut:
        out << "\t\ta lv2:" << (port.kind == EPortKind::AudioIn ? "InputPort" : "OutputPort")
            << " , lv2:AudioPort ;\n";
        break;
    case EPortKind::PatchIn:
    case EPortKind::PatchOut:
    case EPortKind::MidiOut:
        WriteAtomPort(out, port);
        break;
    case EPortKind::ControlIn:
    case EPortKind::ControlOut:
        WriteControlPort(out, port, soundNames);
        break;
    }
    out << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << Quoted(port.symbol) << " ;\n"
        << "\t\tlv2:name " << Quoted(port.name);
    if (port.comment != nullptr)
        out << " ;\n\t\trdfs:comment " << Quoted(port.comment);
    out << "\n\t]";
}

}  // namespace

std::string ManifestTurtle(const std::string& binary)
{
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const PluginInfo& plugin : Plugins())
        out << "\n<" << plugin.uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary
            << "> ;\n\trdfs:seeAlso <cadenz.ttl> .\n";
    return out.str();
}

std::string PluginTurtle(const std::vector<std::string>& soundNames)
{
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kClickFileUri << ">\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label \"Click file\" ;\n"
        << "\trdfs:comment \"An audio file whose sound is the click when the click source is "
           "the click file. Shorter than ten seconds; any format the module decodes, mixed to "
           "one channel at the stream's rate.\" ;\n"
        << "\trdfs:range atom:Path .\n\n"
        << "<" << kClickProblemUri << ">\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label \"Click file problem\" ;\n"
        << "\trdfs:comment \"Why the click file has no sound (missing, unreadable, empty, ten "
           "seconds or longer, a path too long), with its path; empty when it plays.\" ;\n"
        << "\trdfs:range atom:String .\n";
    for (const PluginInfo& plugin : Plugins()) {
        out << "\n<" << plugin.uri << ">\n"
            << "\ta lv2:Plugin , lv2:AnalyserPlugin , doap:Project ;\n"
            << "\tdoap:name " << Quoted(plugin.name) << " ;\n"
            << "\tdoap:maintainer [ foaf:name \"Quorvel Corp.\" ] ;\n"
            << "\trdfs:comment \"Finds the beats of the audio and lays a click on each. "
               "Tells the tempo, flashes on each beat and sends a MIDI note per beat.\" ;\n"
            << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , work:schedule , log:log ;\n"
            << "\tlv2:extensionData state:interface , work:interface ;\n"
            << "\tpatch:writable <" << kClickFileUri << "> ;\n"
            << "\tpatch:readable <" << kClickProblemUri << "> ;\n";
        uint32_t index = 0;
        for (const PortInfo& port : SharedPorts())
            WritePort(out, index++, port, soundNames);
        for (uint32_t i = 0; i < 2 * plugin.channels; ++i)
            WritePort(out, index++, AudioPort(plugin.channels, i), soundNames);
        out << " .\n";
    }
    return out.str();
}

}  // namespace cadenz::lv2
