// VELTRANE: converts the waveform files of digital storage oscilloscopes.
#include "driver/file_pass.h"

int main(int argc, char** argv)
{
    return runVeltrane(argc, argv);
}
