// Many instances of the LV2 plug-in in one host, as a session with a click
// on every track runs them: each block of 256 frames goes through all N in
// turn, and the wall time of every block is kept. The counters are the mean,
// median and 99th-percentile block in milliseconds, against the block's
// budget (256 / 44 100 s = 5.8 ms). Every instance starts at the same frame,
// as in a session that starts playing, so their analysis cycles (every 20 ms
// at the default Quality) fall in the same blocks: the p99 shows N times an
// instance's peak, not N times its mean.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "BenchStream.h"

namespace {

constexpr uint32_t kPeriod = 256;

// The URID map the plug-in needs for its atom ports; none is connected.
struct UridMap {
    std::map<std::string, LV2_URID> ids;
    static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*>(handle)->ids;
        return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
    }
};

void BM_Lv2Instances(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const Channels input = MusicLike(30.0);
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, CADENZ_LV2_BUNDLE "/");
    lilv_world_load_bundle(world, bundle);
    LilvNode* uri = lilv_new_uri(world, "urn:quorvel:cadenz:stereo");
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    UridMap ids;
    LV2_URID_Map map{&ids, UridMap::Map};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* inputPort = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    std::vector<uint32_t> inputs, outputs;
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        if (lilv_port_is_a(plugin, port, audio))
            (lilv_port_is_a(plugin, port, inputPort) ? inputs : outputs).push_back(p);
    }

    std::vector<double> blocks;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<LilvInstance*> instances;
        std::vector<std::vector<float>> controls(count, defaults);
        std::vector<Channels> outs(count, Channels(2, std::vector<float>(kPeriod)));
        Channels in = input;
        for (std::size_t n = 0; n < count; ++n) {
            LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, features);
            for (uint32_t p = 0; p < ports; ++p) {
                const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
                const bool isControl = lilv_port_is_a(plugin, port, control);
                lilv_instance_connect_port(instance, p, isControl ? &controls[n][p] : nullptr);
            }
            for (std::size_t c = 0; c < outputs.size(); ++c)
                lilv_instance_connect_port(instance, outputs[c], outs[n][c].data());
            lilv_instance_activate(instance);
            instances.push_back(instance);
        }
        state.ResumeTiming();
        for (std::size_t first = 0; first + kPeriod <= in[0].size(); first += kPeriod) {
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t n = 0; n < count; ++n) {
                for (std::size_t c = 0; c < inputs.size(); ++c)
                    lilv_instance_connect_port(instances[n], inputs[c], in[c].data() + first);
                lilv_instance_run(instances[n], kPeriod);
            }
            blocks.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        for (LilvInstance* instance : instances)
            lilv_instance_free(instance);
        state.ResumeTiming();
    }
    std::sort(blocks.begin(), blocks.end());
    double sum = 0.0;
    for (const double b : blocks)
        sum += b;
    state.counters["mean_ms"] = sum / static_cast<double>(blocks.size());
    state.counters["p50_ms"] = blocks[blocks.size() / 2];
    state.counters["p99_ms"] = blocks[blocks.size() * 99 / 100];
    state.counters["budget_ms"] = 1000.0 * kPeriod / kRate;
    lilv_node_free(inputPort);
    lilv_node_free(control);
    lilv_node_free(audio);
    lilv_node_free(uri);
    lilv_node_free(bundle);
    lilv_world_free(world);
}
BENCHMARK(BM_Lv2Instances)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
