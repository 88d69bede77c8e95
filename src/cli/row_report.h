#pragma once
// --report: one JSON object per row, in row order, for pipelines:
// {"source":..., "target":..., "status":..., "reason":..., "stage":...,
//  "warning":..., "width":..., "height":..., "bytes":..., "ms":...}
// "warning" names the metadata a written file lacks (empty when none).
// status is "written", "copied", "moved", "failed", "missing", "skipped" or
// "not reached" (the run stopped before the row).

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "row_plan.h"

namespace mirovane::cli {

class RowReport {
public:
    explicit RowReport(const std::vector<RowPlan>& plan);

    // The run began work on `row`.
    void Started(int row);
    // The time the run measured for the row's work (rows processed side by
    // side finish long after they were started).
    void Timed(int row, long long milliseconds) { records_[row].ms = milliseconds; }
    void Written(int row, int width, int height);
    // The written row's file lacks some metadata: the warning line.
    void Warned(int row, const std::string& warning) { records_[row].warning = warning; }
    void Failed(int row, bool missing, const std::string& reason, const std::string& stage);
    // The row was skipped during the run; its plan says why.
    void Skipped(int row);

    // Every row of this shard, in row order.
    void Write(std::ostream& out) const;

private:
    struct Record {
        std::string status, reason, stage, warning;
        int width = 0, height = 0;
        long long ms = -1;
    };
    void Finish(int row, Record record);

    const std::vector<RowPlan>& plan_;
    std::vector<Record> records_;
    std::vector<std::chrono::steady_clock::time_point> started_;
};

// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

}  // namespace mirovane::cli
