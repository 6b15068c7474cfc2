// SPDX-License-Identifier: Apache-2.0
// A program that uses the VELTRANE library: prints what a waveform file
// holds, its lowest and highest voltage (read block by block), and writes
// it as a spreadsheet file and a NumPy array.
//
//   describe_waveform FILE OUTDIR
#include <veltrane/veltrane.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: describe_waveform FILE OUTDIR\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string folder = argv[2];
    try {
        // The whole record in memory.
        veltrane::Waveform w = veltrane::read(input);
        std::cout << w.input << ": " << w.summary << '\n';
        std::cout << "source " << w.header.sourceWfm.name << ", " << w.points << " points, "
                  << w.header.horzScalePerPoint << " s per point\n";
        if (w.checksum)
            std::cout << "checksum " << (w.checksum->match() ? "matches" : "does not match") << '\n';

        // The same record block by block, as for a file larger than memory.
        veltrane::Reader reader(input);
        veltrane::Block block;
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        while (reader.next(block, 4096)) {
            auto [min, max] = std::minmax_element(block.volts.begin(), block.volts.end());
            low = std::min(low, *min);
            high = std::max(high, *max);
        }
        std::cout << "volts from " << low << " to " << high << '\n';

        veltrane::convert(input, folder + "/waveform.csv", "csv");
        veltrane::convert(input, folder + "/waveform.npy", "npy");
        std::cout << "wrote " << folder << "/waveform.csv and " << folder << "/waveform.npy\n";
    } catch (const veltrane::Error& e) {
        std::cerr << "describe_waveform: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
