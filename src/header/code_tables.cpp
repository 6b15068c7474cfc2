// SPDX-License-Identifier: Apache-2.0
// The code tables and their lookups.
#include "header/code_tables.h"

#include <cctype>
#include <cstring>

// Translates between numeric codes and names through arrays whose last row has code 0. Each lookup
// walks its table from the top and stops at the first match, so row order decides between names
// that share a beginning. A code that is not found gives the last row's text, "Unknown"; a text
// that is not found gives 0, so no real row may use code 0.
constexpr CodeEntry headerTok[] = {{isfWfmpre, "WFMPRE"}, {isfCurve, "CURVE"}, {0, "Unknown"}};

// XZERO stands between XINCR and PT_OFF: a prefix such as "X" finds XUNIT,
// "XZ" finds XZERO.
constexpr CodeEntry subHeaderTok[] = {
    {isfBytNr, "BYT_NR"}, {isfBitNr, "BIT_NR"}, {isfEncdg, "ENCDG"}, {isfBnFmt, "BN_FMT"},
    {isfBytOr, "BYT_OR"}, {isfWfid, "WFID"},    {isfNrPt, "NR_PT"},  {isfPtFmt, "PT_FMT"},
    {isfXunit, "XUNIT"},  {isfXincr, "XINCR"},  {isfXzero, "XZERO"}, {isfPtOff, "PT_OFF"},
    {isfYunit, "YUNIT"},  {isfYmult, "YMULT"},  {isfYoff, "YOFF"},   {isfYzero, "YZERO"},
    {0, "Unknown"},
};

// Codes do not follow the channel number: Ch4 is 110, but Ch5 is 907 and 111 is Math1.
constexpr CodeEntry sourceWfm[] = {
    {107, "Ch1"}, {108, "Ch2"}, {109, "Ch3"}, {110, "Ch4"}, {907, "Ch5"}, {908, "Ch6"},
    {909, "Ch7"}, {910, "Ch8"}, {911, "Ch9"}, {912, "Ch10"}, {913, "Ch11"}, {914, "Ch12"},
    {915, "Ch13"}, {916, "Ch14"}, {917, "Ch15"}, {918, "Ch16"}, {111, "Math1"}, {112, "Math2"},
    {113, "Math3"}, {972, "Math4"}, {973, "Math5"}, {974, "Math6"}, {975, "Math7"},
    {976, "Network"}, {114, "Ref1"}, {115, "Ref2"}, {116, "Ref3"}, {117, "Ref4"},
    {1140, "Ref5"}, {1141, "Ref6"}, {1142, "Ref7"}, {1143, "Ref8"}, {1144, "Ref9"},
    {1145, "Ref10"}, {1146, "Ref11"}, {1147, "Ref12"}, {1148, "Ref13"}, {1149, "Ref14"},
    {1150, "Ref15"}, {1151, "Ref16"}, {1152, "Ref17"}, {1153, "Ref18"}, {1154, "Ref19"},
    {1155, "Ref20"}, {1156, "Ref21"}, {1157, "Ref22"}, {1158, "Ref23"}, {1159, "Ref24"},
    {1160, "Ref25"}, {1161, "Ref26"}, {1162, "Ref27"}, {1163, "Ref28"}, {1164, "Ref29"},
    {1165, "Ref30"}, {1166, "Ref31"}, {1167, "Ref32"}, {1168, "Ref33"}, {1169, "Ref34"},
    {1170, "Ref35"}, {1171, "Ref36"}, {1172, "Ref37"}, {1173, "Ref38"}, {1174, "Ref39"},
    {1175, "Ref40"}, {1176, "Ref41"}, {1177, "Ref42"}, {1178, "Ref43"}, {1179, "Ref44"},
    {1180, "Ref45"}, {1181, "Ref46"}, {1182, "Ref47"}, {1183, "Ref48"}, {1184, "Ref49"},
    {1185, "Ref50"}, {1186, "Ref51"}, {1187, "Ref52"}, {1188, "Ref53"}, {1189, "Ref54"},
    {1190, "Ref55"}, {1191, "Ref56"}, {1192, "Ref57"}, {1193, "Ref58"}, {1194, "Ref59"},
    {1195, "Ref60"}, {1196, "Ref61"}, {1197, "Ref62"}, {1198, "Ref63"}, {1199, "Ref64"}, {0, "Unknown"},
};

constexpr CodeEntry vertUnit[] = {
    {609, "Volts"}, {610, "s"},  {632, "VV"},  {626, "valid"}, {627, "invalid"},
    {631, "unknown"}, {736, "Hz"}, {740, "dB"}, {766, "Vs"}, {767, "VVs"},
    {768, "V/s"},   {920, "V/v"}, {0, "Unknown"},
};

// Holds the same rows as vertUnit; a unit added to only one table stays unknown in the other.
constexpr CodeEntry horzUnit[] = {
    {609, "Volts"}, {610, "s"},  {632, "VV"},  {626, "valid"}, {627, "invalid"},
    {631, "unknown"}, {736, "Hz"}, {740, "dB"}, {766, "Vs"}, {767, "VVs"},
    {768, "V/s"},   {920, "V/v"}, {0, "Unknown"},
};

constexpr CodeEntry vertCpl[] = {
    {565, "DC coupling"}, {566, "AC coupling"}, {25, "GND"}, {26, "CAL"}, {0, "Unknown"},
};

constexpr CodeEntry minMaxFormat[] = {{98, "Y"}, {97, "ENV"}, {0, "Unknown"}};

constexpr CodeEntry acqMode[] = {
    {285, "Sample"},   {2, "Pk Detect"},        {3, "Hi Res"},        {4, "Average"},
    {187, "Envelope"}, {669, "Normal"},         {930, "RMS Average"}, {931, "Swept Spectrum"},
    {1132, "Transient"}, {0, "Unknown"},
};

// 16 channels, 7 maths, Network and 64 references make the 88, so a lost or doubled row stops the
// build.
static_assert(sizeof sourceWfm / sizeof sourceWfm[0] == 89, "88 sources and the terminator");

namespace {

char upperChar(char c)
{
    // toupper is undefined for negative values other than EOF, which a plain char above 127 may
    // be.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Whether name begins with the whole of text; names upper-cased when asked.
bool beginsWith(const char* name, const char* text, bool upperName)
{
    for (; *text != '\0'; ++name, ++text) {
        char n = upperName ? upperChar(*name) : *name;
        if (*name == '\0' || n != *text)
            return false;
    }
    // An empty text gets here at once, so it matches the first row of a table.
    return true;
}

// "Ch1" also begins Ch10 to Ch16, and gives 107 only because the Ch1 row stands above theirs.
std::int32_t firstBeginning(CodeTable table, const char* text, bool upperName)
{
    for (const CodeEntry* row = table; row->code != 0; ++row)
        if (beginsWith(row->name, text, upperName))
            return row->code;
    return 0;
}

}  // namespace

// The code 0 row ends the walk and supplies the result, so the pointer is never null.
const char* symbolName(CodeTable table, std::int32_t code)
{
    const CodeEntry* row = table;
    while (row->code != 0 && row->code != code)
        ++row;
    return row->name;
}

std::int32_t symbolId(CodeTable table, const char* text)
{
    return firstBeginning(table, text, false);
}

// Only the table's names are upper-cased, so text must be in capitals already: in sourceWfm "CH1"
// gives 107, "ch1" gives 0.
std::int32_t upperSymbolId(CodeTable table, const char* text)
{
    return firstBeginning(table, text, true);
}

// Here the whole name must occur somewhere in text, the reverse of the prefix lookups: "DC
// coupling, 1 V" gives 565 from vertCpl. Case counts, and the earliest row wins, not the earliest
// place in text.
std::int32_t symbolIdContained(CodeTable table, const char* text)
{
    for (const CodeEntry* row = table; row->code != 0; ++row)
        if (std::strstr(text, row->name) != nullptr)
            return row->code;
    return 0;
}

// Works in place, so text must be writable and end in NUL.
void upperCase(char* text)
{
    for (; *text != '\0'; ++text)
        *text = upperChar(*text);
}
