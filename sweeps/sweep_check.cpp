// sweep_check.cpp -- reading back what a sweep committed: its two files against their progress, and a
// child's part against its digest.
#include "sweeps/sweep_dir.h"

#include "sweeps/sweep_play.h"

using namespace sweepdir;

namespace {

// The last line of a part: "end DIGEST"
constexpr const char* kPartEnd = "end ";

}  // namespace

namespace sweepdir {

// Reads back what the progress says the sweep committed: each file as long as it says (longer when
// `tails` allows a row being appended when the sweep stopped), its bytes with their digest, the sweep's
// header, runs.csv the shard's first runs in order and samples.csv rows of those runs alone, in order.
bool CheckCommitted(const SweepDir& dir, bool tails, std::string* error) {
    const Progress& p = dir.progress;
    error->clear();
    for (bool runs : {true, false}) {
        std::string path = dir.File(runs ? "runs.csv" : "samples.csv");
        const Committed& want = runs ? p.runs : p.samples;
        std::string header = runs ? RunsHeader(dir.sweep) : SamplesHeader(dir.sweep);
        auto changed = [&](const std::string& how) {
            *error = path + " is not as the sweep left it (" + how + "): changed outside the sweep";
            return false;
        };
        LineReader in;
        std::string line;
        if (!in.Open(path, error)) {
            return false;
        }
        if (!in.Next(&line, error) || line != header) {
            return error->empty() ? changed("its header is not the sweep's columns") : false;
        }
        Committed read;
        read.Add(line);
        size_t commas = Commas(header);
        int64_t row = 0;  // runs.csv: rows read; samples.csv: the index of the run of the last row
        while (read.bytes < want.bytes) {
            if (!in.Next(&line, error)) {
                return error->empty() ? changed("shorter than its progress says") : false;
            }
            read.Add(line);
            int64_t id = RunIdOf(line);
            if (line.back() != '\n' || Commas(line) != commas || read.bytes > want.bytes) {
                return changed("a row cut, or of other columns, at byte " + std::to_string(in.offset));
            }
            if (runs && (row >= p.done || id != dir.RunAt(row))) {
                return changed("row " + std::to_string(row + 1) + " is not the shard's run " +
                               std::to_string(dir.RunAt(row)));
            }
            while (!runs && row < p.done && id != dir.RunAt(row)) {
                row++;
            }
            if (!runs && row >= p.done) {
                return changed("a sample of no finished run, or out of order, at byte " +
                               std::to_string(in.offset));
            }
            row += runs;
        }
        if (runs && row != p.done) {
            return changed("it holds " + std::to_string(row) + " runs where the progress counts " +
                           std::to_string(p.done));
        }
        if (read.digest.value != want.digest.value) {
            return changed("its bytes are not those the sweep wrote");
        }
        if (!tails && in.Next(&line, error)) {
            return changed("longer than its progress says");
        }
        if (!error->empty()) {
            return false;
        }
    }
    return true;
}

std::string PartText(const std::string& rows) {
    Digest digest;
    digest.Add(rows);
    return rows + kPartEnd + digest.Hex() + "\n";
}

// Whether `part` is the part run `id` wrote: its row and its samples, of the sweep's columns, whole, with
// its digest; where its row and its samples end.
bool IsPartOf(const Sweep& sweep, int64_t id, const std::string& part, size_t* rowEnd, size_t* endAt) {
    *endAt = part.rfind(kPartEnd);
    *rowEnd = part.find('\n') + 1;
    if (*endAt == std::string::npos || *rowEnd == 0 || *rowEnd > *endAt ||
        part.compare(*endAt, std::string::npos, PartText(part.substr(0, *endAt)).substr(*endAt)) != 0 ||
        RunIdOf(part) != id || Commas(part.substr(0, *rowEnd)) != Commas(RunsHeader(sweep))) {
        return false;
    }
    size_t sampleCommas = Commas(SamplesHeader(sweep));
    for (size_t at = *rowEnd; at < *endAt;) {
        size_t next = part.find('\n', at) + 1;
        std::string_view line = std::string_view(part).substr(at, next - at);
        if (RunIdOf(line) != id || Commas(line) != sampleCommas) {
            return false;
        }
        at = next;
    }
    return true;
}

}  // namespace sweepdir
