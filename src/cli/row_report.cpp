/*
 * Keeps one record per planned row of a run and prints them as JSON lines. The constructor fills
 * each record from the plan: "skipped" with its reason, or else "not reached". Started, Timed and
 * Warned then update a row by index, as do the finishing calls Written, Failed and Skipped. Finish
 * replaces the whole record, so Warned must come after Written, while a time set by Timed
 * beforehand is kept. The plan is held by reference and must outlive the report.
 */
#include "row_report.h"

#include <filesystem>
#include <system_error>

namespace mirovane::cli {

RowReport::RowReport(const std::vector<RowPlan>& plan) : plan_(plan), records_(plan.size()), started_(plan.size()) {
    for (size_t i = 0; i < plan.size(); ++i) {
        records_[i].status = plan[i].skip == Skip::None ? "not reached" : "skipped";
        if (plan[i].skip != Skip::None) records_[i].reason = SkipReason(plan, static_cast<int>(i));
    }
}

void RowReport::Started(int row) {
    started_[row] = std::chrono::steady_clock::now();
}

void RowReport::Finish(int row, Record record) {
    using namespace std::chrono;
    // A time set by Timed (0 or more) wins; otherwise the time elapsed since Started is measured
    // now.
    record.ms = records_[row].ms >= 0 ? records_[row].ms
                                      : duration_cast<milliseconds>(steady_clock::now() - started_[row]).count();
    records_[row] = std::move(record);
}

void RowReport::Written(int row, int width, int height) {
    const RowPlan& p = plan_[row];
    // Zero width and height mark a row whose file was copied or moved rather than written anew.
    const bool renamed = width == 0 && height == 0;
    Finish(row, {renamed ? (p.move ? "moved" : "copied") : "written", "", "", "", width, height});
}

void RowReport::Failed(int row, bool missing, const std::string& reason, const std::string& stage) {
    Finish(row, {missing ? "missing" : "failed", reason, stage, "", 0, 0});
}

void RowReport::Skipped(int row) {
    Finish(row, {"skipped", SkipReason(plan_, row), "", 0, 0});
}

void RowReport::Write(std::ostream& out) const {
    for (size_t i = 0; i < plan_.size(); ++i) {
        const RowPlan& p = plan_[i];
        if (p.skip == Skip::OtherShard) continue;
        const Record& r = records_[i];
        std::error_code ec;
        // The error_code form reports a missing target through ec instead of throwing.
        const uintmax_t size = std::filesystem::file_size(p.target, ec);
        // "bytes" stays 0 unless the row finished and its target's size could be read; a row never
        // finished has ms -1, printed as 0.
        const bool done = r.status == "written" || r.status == "copied" || r.status == "moved";
        out << "{\"source\":" << JsonString(p.source) << ",\"target\":" << JsonString(p.target)
            << ",\"status\":" << JsonString(r.status) << ",\"reason\":" << JsonString(r.reason)
            << ",\"stage\":" << JsonString(r.stage) << ",\"warning\":" << JsonString(r.warning)
            << ",\"width\":" << r.width << ",\"height\":" << r.height << ",\"bytes\":" << (done && !ec ? size : 0)
            << ",\"ms\":" << (r.ms < 0 ? 0 : r.ms) << "}\n";
    }
    out.flush();
}

std::string JsonString(const std::string& text) {
    static const char* const kHex = "0123456789abcdef";
    std::string json = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (u < 0x20) {
            json += "\\u00";
            json += kHex[u >> 4];
            json += kHex[u & 15];
        } else {
            json += c;
        }
    }
    return json + "\"";
}

}  // namespace mirovane::cli
