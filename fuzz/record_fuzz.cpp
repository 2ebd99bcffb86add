// record_fuzz.cpp -- libFuzzer target for the lab's recording reader: every input is read from memory and,
// through an in-memory file, from a file too, and the two must agree; a recording that reads (of version 1,
// 2 or 3) is written again by the lab's writer, and what it writes must read back as the same game, its
// rules, rule changes and interventions to the bit and in their order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/memory_file.h"
#include "study/record.h"
#include "study/rule_text.h"

namespace {

bool SameGame(const Recording& a, const Recording& b) {
    if (a.seed != b.seed || a.frames.size() != b.frames.size() || a.inputs.size() != b.inputs.size() ||
        a.inputsAfterLastFrame != b.inputsAfterLastFrame) {
        return false;
    }
    for (size_t f = 0; f < a.frames.size(); f++) {
        const RecordedFrame& x = a.frames[f];
        const RecordedFrame& y = b.frames[f];
        if (x.fps != y.fps || x.checksum != y.checksum || x.firstInput != y.firstInput ||
            x.inputCount != y.inputCount) {
            return false;
        }
    }
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        if (RuleDiffers(a.rules, b.rules, NamedRuleAt(i))) {
            return false;
        }
    }
    if (a.ruleChanges.size() != b.ruleChanges.size()) {
        return false;
    }
    for (size_t c = 0; c < a.ruleChanges.size(); c++) {
        const RecordedRuleChange& x = a.ruleChanges[c];
        const RecordedRuleChange& y = b.ruleChanges[c];
        // The values to the bit: what a rule change writes must read back as the very value
        if (x.frame != y.frame || x.beforeInput != y.beforeInput || x.rule != y.rule ||
            std::memcmp(&x.value, &y.value, sizeof x.value) != 0) {
            return false;
        }
    }
    if (a.interventions.size() != b.interventions.size()) {
        return false;
    }
    for (size_t v = 0; v < a.interventions.size(); v++) {
        const RecordedIntervention& x = a.interventions[v];
        const RecordedIntervention& y = b.interventions[v];
        if (x.frame != y.frame || x.beforeInput != y.beforeInput ||
            x.afterRuleChanges != y.afterRuleChanges || x.what.kind != y.what.kind ||
            x.what.mosquito != y.what.mosquito || x.what.state != y.what.state || x.what.px != y.what.px ||
            x.what.py != y.what.py) {
            return false;
        }
    }
    for (size_t i = 0; i < a.inputs.size(); i++) {
        const GameInput& x = a.inputs[i];
        const GameInput& y = b.inputs[i];
        if (x.kind != y.kind || x.control != y.control || x.px != y.px || x.py != y.py) {
            return false;
        }
    }
    return true;
}

// Where the rewriting has got to: the next rule change and the next intervention
struct Next {
    size_t change = 0;
    size_t intervention = 0;
};

// Writes the rule changes and interventions made before `frame` and before its input `before`, from those
// at *next on, in the order they were made.
void RewriteRuleChanges(RecordWriter* writer, const Recording& recording, int64_t frame, uint32_t before,
                        Next* next) {
    for (;;) {
        const RecordedRuleChange* due = nullptr;
        if (next->change < recording.ruleChanges.size()) {
            due = &recording.ruleChanges[next->change];
            due = due->frame == frame && due->beforeInput <= before ? due : nullptr;
        }
        if (next->intervention < recording.interventions.size()) {
            const RecordedIntervention& made = recording.interventions[next->intervention];
            if (made.frame == frame && made.beforeInput <= before &&
                (due == nullptr || made.afterRuleChanges <= next->change)) {
                RecordIntervention(writer, frame, made.what);
                next->intervention++;
                continue;
            }
        }
        if (due == nullptr) {
            return;
        }
        const RecordedRuleChange& change = *due;
        next->change++;
        Rules changed;
        if (!SetRule(changed, NamedRuleAt(change.rule), change.value)) {
            std::abort();  // The reader let a value through that the rule does not accept
        }
        RecordRuleChange(writer, frame, NamedRuleAt(change.rule), changed);
    }
}

// The recording as the lab writes it: its header, seed and rules, each frame's inputs and rule changes
// before it in the order they were made, the end line
std::string Rewritten(const Recording& recording) {
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    if (file == nullptr) {
        std::abort();
    }
    RecordWriter writer;
    StartRecord(&writer, file, recording.seed, recording.rules);
    int64_t frame = 0;
    Next change;
    for (const RecordedFrame& recorded : recording.frames) {
        frame++;
        for (uint32_t i = 0; i < recorded.inputCount; i++) {
            RewriteRuleChanges(&writer, recording, frame, recorded.firstInput + i, &change);
            RecordInput(&writer, frame, recording.inputs[recorded.firstInput + i]);
        }
        RewriteRuleChanges(&writer, recording, frame, UINT32_MAX, &change);
        RecordFrame(&writer, frame, recorded.fps, recorded.checksum);
    }
    for (size_t i = recording.inputs.size() - recording.inputsAfterLastFrame; i < recording.inputs.size();
         i++) {
        RewriteRuleChanges(&writer, recording, frame + 1, static_cast<uint32_t>(i), &change);
        RecordInput(&writer, frame + 1, recording.inputs[i]);
    }
    RewriteRuleChanges(&writer, recording, frame + 1, UINT32_MAX, &change);
    if (change.change != recording.ruleChanges.size() ||
        change.intervention != recording.interventions.size()) {
        std::abort();  // A rule change or intervention the reader kept that belongs to no frame
    }
    if (!FinishRecord(&writer, frame)) {
        std::abort();
    }
    std::string written(text, size);
    std::free(text);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Recording parsed;
    std::string error;
    bool read = ParseRecording(text, "fuzz.rec", &parsed, &error);
    if (!read && error.rfind("fuzz.rec:", 0) != 0) {
        std::abort();  // Every refusal names the file and the line
    }

    // From a file, a block at a time, the reader must come to the same
    if (WriteMemoryFile(data, size)) {
        MemoryFilePath path = MemoryFileName();
        Recording loaded;
        std::string fileError;
        bool fileRead = ReadRecording(path.text, &loaded, &fileError);
        if (fileRead != read || (read && !SameGame(parsed, loaded)) ||
            (!read && fileError.substr(fileError.find(':')) != error.substr(error.find(':')))) {
            std::abort();
        }
    }

    // Whatever reads, the writer writes again as a whole file that reads back as the same game
    if (read) {
        Recording again;
        if (!ParseRecording(Rewritten(parsed), "again.rec", &again, &error) || !SameGame(parsed, again) ||
            again.cutAtLine != 0) {
            std::abort();
        }
    }
    return 0;
}
