/*
 * Writes the bundle's Turtle as strings: a manifest, the presets, and the full description of the
 * project, its parameters and both plug-ins. Ports and presets come from the port table, and the
 * names of the built-in sounds from the caller. PluginTurtle walks the ports in index order
 * through WritePort, which hands atom and control ports to their own writers. Those helpers append
 * fragments of one open statement, so the separators each leaves behind must fit what the next one
 * writes.
 */
#include "lv2/Turtle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "lv2/PortTable.h"

namespace cadenz::lv2 {

namespace {

// Used by PluginTurtle alone; the manifest and the presets declare the few prefixes they need
// themselves. A new prefixed name in any helper below must have its prefix here.
const char* const kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// Room on the notify port for the two patch:Set messages of the click file:
// a path of the longest kind the plug-in takes, and a problem that names it.
constexpr int kNotifyBytes = 16384;

// Makes a Turtle string literal: a quote or backslash gets a backslash before it, so that it
// neither ends the literal nor starts an escape. The text say "hi" comes out as "say \"hi\"".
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

// Keeps one digit after the point, so 38400 is written as 38400.0 and -50 as -50.0. A table or
// preset value finer than a tenth would be rounded here.
std::string Decimal(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

// The position in the list is the port value, so the order of the labels matters: for the click
// source, "Built-in sound" gets 0 and "Click file" gets 1. The points are joined by commas as
// objects of one lv2:scalePoint.
void WriteScalePoints(std::ostream& out, const std::vector<std::string>& labels)
{
    for (std::size_t i = 0; i < labels.size(); ++i)
        out << (i == 0 ? "\t\tlv2:scalePoint " : " ,\n\t\t\t") << "[ rdfs:label "
            << Quoted(labels[i]) << " ; rdf:value " << i << " ]";
    out << " ;\n";
}

// Handles the patch and MIDI ports. PatchIn is the one input among them; the other two kinds are
// written as outputs.
void WriteAtomPort(std::ostream& out, const PortInfo& port)
{
    const bool input = port.kind == EPortKind::PatchIn;
    out << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , atom:AtomPort ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n";
    if (port.kind == EPortKind::MidiOut) {
        out << "\t\tatom:supports midi:MidiEvent ;\n";
    } else {
        // Both patch ports are designated as the control channel, one each way. The input also
        // asks for time:Position, the events that CTransport::Position reads.
        out << "\t\tatom:supports patch:Message" << (input ? " , time:Position" : "")
            << " ;\n\t\tlv2:designation lv2:control ;\n";
        if (!input)
            out << "\t\trsz:minimumSize " << kNotifyBytes << " ;\n";
    }
    // The host may leave these ports unconnected, so the plug-in has to expect a null buffer for
    // them.
    out << "\t\tlv2:portProperty lv2:connectionOptional ;\n";
}

void WriteControlPort(std::ostream& out, const PortInfo& port,
                      const std::vector<std::string>& soundNames)
{
    const bool input = port.kind == EPortKind::ControlIn;
    out << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:ControlPort ;\n";
    // A default is what the host sets at first, so only inputs carry one; the defaultValue of an
    // output goes unwritten.
    if (input)
        out << "\t\tlv2:default " << Decimal(port.defaultValue) << " ;\n";
    out << "\t\tlv2:minimum " << Decimal(port.minimum) << " ;\n"
        << "\t\tlv2:maximum " << Decimal(port.maximum) << " ;\n";
    if (port.unit != nullptr)
        out << "\t\tunits:unit units:" << port.unit << " ;\n";
    // The flags that translate to a single property each. The flags that need more than that are
    // handled one by one below.
    static constexpr struct {
        unsigned flag;
        const char* property;
    } kProperties[] = {{kInteger, "lv2:integer"}, {kToggled, "lv2:toggled"},
                       {kEnumeration, "lv2:enumeration"}};
    for (const auto& p : kProperties)
        if ((port.flags & p.flag) != 0)
            out << "\t\tlv2:portProperty " << p.property << " ;\n";
    if ((port.flags & kReportsLatency) != 0)
        out << "\t\tlv2:designation lv2:latency ;\n\t\tlv2:portProperty lv2:reportsLatency ;\n";
    if ((port.flags & kReopens) != 0)
        out << "\t\tlv2:portProperty pprop:notAutomatic , pprop:expensive ;\n";
    // rangeSteps counts the values including both ends: quality from 1.0 to 2.0 gives 100 steps of
    // 0.01, plus one, so 101.
    if ((port.flags & kHundredths) != 0)
        out << "\t\tpprop:rangeSteps "
            << static_cast<int>(std::lround((port.maximum - port.minimum) * 100.0f)) + 1 << " ;\n";
    // The names of the built-in sounds are not in the port table, so the flag selects the caller's
    // list; other enumerations bring their own labels.
    if ((port.flags & kSoundNames) != 0)
        WriteScalePoints(out, soundNames);
    else if (!port.labels.empty())
        WriteScalePoints(out, std::vector<std::string>(port.labels.begin(), port.labels.end()));
}

// The input and output groups of a plug-in, and each channel's place in them.
std::string GroupUri(const PluginInfo& plugin, bool output)
{
    // The ports, the group definitions and the plug-in's main input and output must name a group
    // by the same URI, so all of them build it here.
    return std::string(plugin.uri) + (output ? ":out" : ":in");
}

// Takes the channel within its group, from 0, not the port index.
const char* Designation(const PluginInfo& plugin, uint32_t channel)
{
    if (plugin.channels == 1)
        return "pg:center";
    return channel == 0 ? "pg:left" : "pg:right";
}

// Each group is a subject of its own, ended by a full stop, so this may run only after the
// plug-in's own statement is closed.
void WriteGroups(std::ostream& out, const PluginInfo& plugin)
{
    const char* kind = plugin.channels == 1 ? "pg:MonoGroup" : "pg:StereoGroup";
    for (const bool output : {false, true})
        out << "\n<" << GroupUri(plugin, output) << ">\n\ta " << kind << " , pg:"
            << (output ? "OutputGroup" : "InputGroup") << " ;\n\tlv2:symbol "
            << (output ? "\"out\"" : "\"in\"") << " ;\n\trdfs:label "
            << (output ? "\"Output\"" : "\"Input\"") << " .\n";
}

// Writes one port as an item of the plug-in's lv2:port list. Index 0 opens the list and later ones
// add a comma first, so the ports must come in order from 0. The list is left open after the last
// bracket for the caller to end.
void WritePort(std::ostream& out, uint32_t index, const PortInfo& port,
               const std::vector<std::string>& soundNames, const PluginInfo& plugin)
{
    out << (index == 0 ? "\tlv2:port [\n" : " , [\n");
    switch (port.kind) {
    case EPortKind::AudioIn:
    case EPortKind::AudioOut: {
        const bool output = port.kind == EPortKind::AudioOut;
        // Undoes the index layout, inputs before outputs: with 12 shared ports, stereo port 15 is
        // an output and 15 - 12 - 2 gives channel 1, the right one.
        const uint32_t channel = index - kFirstAudio - (output ? plugin.channels : 0);
        out << "\t\ta lv2:" << (output ? "OutputPort" : "InputPort") << " , lv2:AudioPort ;\n"
            << "\t\tpg:group <" << GroupUri(plugin, output) << "> ;\n"
            << "\t\tlv2:designation " << Designation(plugin, channel) << " ;\n";
        break;
    }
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
    // The kind-specific part above ends with a semicolon, so these properties can follow directly.
    // The name is left without one because the comment, which audio ports lack, may or may not
    // come after it.
    out << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << Quoted(port.symbol) << " ;\n"
        << "\t\tlv2:name " << Quoted(port.name);
    if (port.comment != nullptr)
        out << " ;\n\t\trdfs:comment " << Quoted(port.comment);
    out << "\n\t]";
}

}  // namespace

// Lists both plug-ins for a preset. It ends in a semicolon, so the caller must go on with another
// property of the same subject.
void WriteAppliesTo(std::ostream& out)
{
    out << "\tlv2:appliesTo ";
    for (std::size_t i = 0; i < Plugins().size(); ++i)
        out << (i == 0 ? "" : " , ") << "<" << Plugins()[i].uri << ">";
    out << " ;\n";
}

// The short index a host reads first: it names the binary and points to the files with the rest.
// The texts of PluginTurtle and PresetsTurtle have to be stored under the names given in these
// seeAlso links, cadenz.ttl and presets.ttl.
std::string ManifestTurtle(const std::string& binary)
{
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const PluginInfo& plugin : Plugins())
        out << "\n<" << plugin.uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary
            << "> ;\n\trdfs:seeAlso <cadenz.ttl> .\n";
    for (const PresetInfo& preset : Presets()) {
        out << "\n<" << preset.uri << ">\n\ta pset:Preset ;\n";
        WriteAppliesTo(out);
        out << "\trdfs:seeAlso <presets.ttl> .\n";
    }
    return out.str();
}

// Expects soundNames in the order of the built-in sounds, since a preset's sound is stored as its
// position there. Returns an empty string if a preset names a sound that is not in the list.
std::string PresetsTurtle(const std::vector<std::string>& soundNames)
{
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const PresetInfo& preset : Presets()) {
        out << "\n<" << preset.uri << ">\n\ta pset:Preset ;\n";
        WriteAppliesTo(out);
        out << "\trdfs:label " << Quoted(preset.label) << " ;\n\tlv2:port ";
        // A copy, because the table's values are constant and the sound may have to be added.
        std::vector<PresetValue> values(preset.values.begin(), preset.values.end());
        if (preset.sound != nullptr) {
            const auto found = std::find(soundNames.begin(), soundNames.end(), preset.sound);
            // Gives up on the whole text rather than write a preset that would play some other
            // sound.
            if (found == soundNames.end())
                return {};
            // The position is the value of the port with the symbol "sound": the fourth name gives
            // 3, written as 3.0.
            values.push_back({"sound", static_cast<float>(found - soundNames.begin())});
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            out << (i == 0 ? "" : " , ") << "[\n\t\tlv2:symbol " << Quoted(values[i].symbol)
                << " ;\n\t\tpset:value " << Decimal(values[i].value) << "\n\t]";
        out << " .\n";
    }
    return out.str();
}

// The project, its license and the two parameters are described once, ahead of the plug-ins that
// refer to them. The soundNames must be in index order here too, as they become the scale points
// of the sound port.
std::string PluginTurtle(const std::vector<std::string>& soundNames, TurtleVersion version)
{
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kProjectUri << ">\n"
        << "\ta doap:Project ;\n"
        << "\tdoap:name \"Cadenz\" ;\n"
        << "\tdoap:shortdesc \"Beat-synchronised clicks on any audio\" ;\n"
        << "\tdoap:license <" << kLicenseUri << "> ;\n"
        << "\tdoap:maintainer [ a foaf:Organization ; foaf:name " << Quoted(kVendor) << " ] .\n\n"
        << "<" << kLicenseUri << ">\n"
        << "\trdfs:label \"Cadenz license of " << kVendor << "\" .\n\n";
    out << "<" << kClickFileUri << ">\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label \"Click file\" ;\n"
        << "\trdfs:comment \"An audio file whose sound is the click when the click source is "
           "the click file. Shorter than ten seconds; any format libsndfile reads, mixed to "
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
            // A mixer: it lays a click track over the audio it passes on.
            << "\ta lv2:Plugin , lv2:MixerPlugin ;\n"
            << "\tdoap:name " << Quoted(plugin.name) << " ;\n"
            << "\tlv2:project <" << kProjectUri << "> ;\n"
            << "\tdoap:license <" << kLicenseUri << "> ;\n"
            << "\tlv2:minorVersion " << version.minor << " ;\n"
            << "\tlv2:microVersion " << version.micro << " ;\n"
            << "\trdfs:comment \"Finds the beats of the audio and mixes a click onto each. "
               "Tells the tempo, flashes on each beat and sends a MIDI note per beat.\" ;\n"
            << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , work:schedule , log:log , "
               "state:threadSafeRestore , state:mapPath , state:freePath ;\n"
            << "\tpg:mainInput <" << GroupUri(plugin, false) << "> ;\n"
            << "\tpg:mainOutput <" << GroupUri(plugin, true) << "> ;\n"
            << "\tlv2:extensionData state:interface , work:interface ;\n"
            << "\tpatch:writable <" << kClickFileUri << "> ;\n"
            << "\tpatch:readable <" << kClickProblemUri << "> ;\n";
        // One counter runs through all three loops, so their order must match PortAt. In stereo
        // the shared ports take 0 to 11, audio 12 to 15 and the late ports 16 to 20; in mono the
        // late ports start at 14.
        uint32_t index = 0;
        for (const PortInfo& port : SharedPorts())
            WritePort(out, index++, port, soundNames, plugin);
        for (uint32_t i = 0; i < 2 * plugin.channels; ++i)
            WritePort(out, index++, AudioPort(plugin.channels, i), soundNames, plugin);
        for (const PortInfo& port : LatePorts())
            WritePort(out, index++, port, soundNames, plugin);
        // Ends the port list and with it the plug-in's statement, before the groups start theirs.
        out << " .\n";
        WriteGroups(out, plugin);
    }
    return out.str();
}

}  // namespace cadenz::lv2
