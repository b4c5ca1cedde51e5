#pragma once

// The Python peers of the data modules' benchmarks: matplotlib's
// Colormap.__call__ and numpy, run by /usr/bin/python3 (or
// ORVO_MODULE_BENCH_PYTHON) on the same values our side maps. Each snippet
// reads its input before the clock starts and prints the seconds it measured
// around the work alone, so interpreter start-up and imports stay outside.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace orvo_bench {

inline std::string PeerPython()
{
    const char* text = std::getenv("ORVO_MODULE_BENCH_PYTHON");
    return text ? text : "/usr/bin/python3";
}

// The seconds the snippet printed on its last "SECONDS <s>" line; -1 when it
// failed.
inline double TimeInPython(const std::string& script)
{
    const std::string command = "MPLBACKEND=Agg " + PeerPython() + " -c '" + script + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1.0;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pclose(pipe) != 0)
        return -1.0;
    const size_t line = output.rfind("SECONDS ");
    return line == std::string::npos ? -1.0 : std::atof(output.c_str() + line + 8);
}

// A float that Python reads back to the same float32.
inline std::string Exact(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Little-endian float32 values, the layout numpy's fromfile reads as "<f4".
inline void WriteFloats(const std::string& path, const std::vector<float>& values)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

// t = (v - smallest) / ((largest - smallest) / correction) in float32, as the
// modules compute it, then viridis' Colormap.__call__. With capAtOne the
// mesh rule: t capped at 1, 0 / 0 at the map's end. The colour map's table
// is built by one call before the clock starts.
inline std::string MatplotlibMapping(const std::string& valuesPath, float smallest, float largest,
                                     float correction, bool capAtOne)
{
    std::string script = "import time, numpy as np\n"
                         "from matplotlib import colormaps\n"
                         "v = np.fromfile(\"" + valuesPath + "\", dtype=\"<f4\")\n"
                         "cmap = colormaps[\"viridis\"]\n"
                         "cmap(np.zeros(1, dtype=np.float32))\n"
                         "clock = time.perf_counter()\n"
                         "s = np.float32((np.float32(" + Exact(largest) + ") - np.float32(" +
                         Exact(smallest) + ")) / np.float32(" + Exact(correction) + "))\n"
                         "t = (v - np.float32(" + Exact(smallest) + ")) / s\n";
    if (capAtOne)
        script += "t = np.nan_to_num(np.minimum(t, np.float32(1)), nan=1.0)\n";
    script += "rgba = cmap(t)\n"
              "clock = time.perf_counter() - clock\n"
              "assert rgba.shape == (v.size, 4)\n"
              "print(\"SECONDS\", clock)\n";
    return script;
}

// One benchmark iteration per Python process, its own measured time.
inline void RunPeer(benchmark::State& state, const std::string& script, const char* failure)
{
    for (auto _ : state) {
        const double seconds = TimeInPython(script);
        if (seconds < 0) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace orvo_bench
