// SPDX-License-Identifier: Apache-2.0
// The csv kind of several channels; one record's csv is the spreadsheet
// lines of the letters' forms (form_writer.cpp, sample_loops.h), whose
// value texts (ValueTexts) these lines share.
//
// The merged record as a csv file: a line naming the columns,
// "Time (s),Ch1 (Volts),Ch2 (Volts)", then one line a point: its time as
// the spreadsheet line (-l) gives it, then each channel's volts as -l gives
// them, comma separated, each line ended by CR LF as -l ends its lines.
// Other separators (--delimiter, --decimal-comma) change the lines of a
// block once they are formatted, and the header line is made with them.
#include "writers/csv_writer.h"

#include <cerrno>
#include <cstring>

#include "core/output_file.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/merged_writer.h"
#include "writers/output_kinds.h"
#include "writers/sample_writer.h"

namespace {

class MergedCsvWriter : public MergedWriter {
public:
    MergedCsvWriter(bool headerLine, TextSeparators separators) : headerLine_(headerLine), separators_(separators)
    {
    }

    Status begin(std::FILE* out, const std::string& name, const RecordDescription& record) override
    {
        out_ = out;
        name_ = name;
        axis_ = record.timeAxis;
        texts_.clear();
        for (const ChannelDescription& channel : record.channels)
            texts_.push_back(std::make_unique<ValueTexts>(SampleForm::spreadsheet, false, channel.volts));
        if (headerLine_) {
            const WaveformHeader& first = record.channels[0].header;
            std::vector<std::string> names = {std::string("Time (") + symbolName(horzUnit, first.horzUnit) + ")"};
            for (const ChannelDescription& channel : record.channels)
                names.push_back(channel.name + " (" + symbolName(vertUnit, channel.header.vertUnit) + ")");
            const std::string line = csvColumnsLine(names, separators_.delimiter);
            if (!writeBlock(out_, line.data(), line.size()))
                return writeFailure(name_, errno);
        }
        return Status::success();
    }

    Status block(std::uint32_t first, const std::vector<std::vector<std::int16_t>>& values,
                 std::size_t count) override
    {
        const std::size_t lineRoom = maxTimeText + texts_.size() * maxValueText + 2;
        text_.resize(count * lineRoom + blockSlack);
        char* out = text_.data();
        for (std::size_t i = 0; i < count; ++i) {
            out = formatTimeExponent(out, axis_.at(first + static_cast<std::uint32_t>(i)));
            for (std::size_t k = 0; k < texts_.size(); ++k) {
                // The value's text less the line end that -l puts after it.
                const ValueText& t = (*texts_[k])[static_cast<std::uint16_t>(values[k][i])];
                std::memcpy(out, t.text, t.length - 2u);
                out += t.length - 2u;
            }
            *out++ = '\r';
            *out++ = '\n';
        }
        if (!separators_.plain())
            useSeparators(text_.data(), out, separators_.delimiter, separators_.decimalPoint);
        if (!writeBlock(out_, text_.data(), static_cast<std::size_t>(out - text_.data())))
            return writeFailure(name_, errno);
        return Status::success();
    }

    Status end() override { return Status::success(); }

private:
    bool headerLine_;
    TextSeparators separators_;
    std::FILE* out_ = nullptr;
    std::string name_;
    TimeAxis axis_;
    std::vector<std::unique_ptr<ValueTexts>> texts_;  // each channel's value texts
    std::vector<char> text_;                          // the lines of a block
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedCsvWriter(const FormOptions& form)
{
    return std::make_unique<MergedCsvWriter>(form.headerLine, textSeparators(form));
}

std::string csvColumnsLine(const std::vector<std::string>& names, char delimiter)
{
    std::string line;
    for (const std::string& name : names) {
        if (!line.empty())
            line += delimiter;
        const char special[] = {delimiter, '"', '\r', '\n', '\0'};
        if (name.find_first_of(special) == std::string::npos) {
            line += name;
            continue;
        }
        line += '"';
        for (char c : name) {
            if (c == '"')
                line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}
