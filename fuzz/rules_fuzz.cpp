// rules_fuzz.cpp -- libFuzzer target for rules files and rule values: every input is read as a rules file,
// from memory and from a file, and the two must agree. Rules that read must play as read wherever the lab
// takes them again: each rule set anew from the value it holds is accepted and unchanged, and the rules
// written as a rules file, as a recording's header and as `name=value` items read back to the bit. Each line
// is also read as one `name=value`, as --rule and the page's address give it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/memory_file.h"
#include "study/record.h"
#include "study/rule_text.h"
#include "study/rules_file.h"

namespace {

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool SameRules(const Rules& a, const Rules& b) {
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        if (RuleDiffers(a, b, NamedRuleAt(i))) {
            return false;
        }
    }
    return true;
}

// What `write` writes to a stream in memory, which it closes
template <typename Write> std::string Written(Write write) {
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    Require(file != nullptr);
    write(file);
    std::string written(text, size);
    std::free(text);
    return written;
}

// Every way the lab takes rules again gives back the very rules
void CheckTakenAgain(const Rules& rules) {
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        const RuleField& field = NamedRuleAt(i);
        // As a recording, a sweep's run and the panel set a rule: from the value it holds
        double value = RuleValue(rules, field);
        Rules again = rules;
        Require(SetRule(again, field, value) && !RuleDiffers(again, rules, field));
        // One value, one text: no rule holds -0
        Require(value != 0.0 || !std::signbit(value));
    }
    std::string error;
    Rules file;
    std::string asFile = Written([&](FILE* f) {
        WriteRulesFile(f, rules);
        std::fclose(f);
    });
    Require(ParseRulesText(asFile, "again.rules", &file, &error) && SameRules(file, rules));

    Recording recording;
    std::string asRecording = Written([&](FILE* f) {
        RecordWriter writer;
        StartRecord(&writer, f, 1, rules);
        Require(FinishRecord(&writer, 0));
    });
    Require(ParseRecording(asRecording, "again.rec", &recording, &error) &&
            SameRules(recording.rules, rules));

    // As the page's link and a trace's header give the changed rules, one item a line
    Rules items;
    std::string changed = ChangedRulesText(rules, "\n") + "\n";
    for (size_t start = 0, end; (end = changed.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string item = changed.substr(start, end - start);
        size_t equals = item.find('=');
        if (equals != std::string::npos) {
            Require(SetRuleFromText(&items, item.substr(0, equals).c_str(), item.substr(equals + 1).c_str(),
                                    &error));
        }
    }
    Require(SameRules(items, rules));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Rules parsed;
    std::string error;
    bool read = ParseRulesText(text, "fuzz.rules", &parsed, &error);
    // Every refusal names the file and the line
    Require(read || error.rfind("fuzz.rules:", 0) == 0);

    // From a file, a block at a time, the reader must come to the same
    if (WriteMemoryFile(data, size)) {
        MemoryFilePath path = MemoryFileName();
        Rules loaded;
        std::string fileError;
        bool fileRead = ReadRulesFile(path.text, &loaded, &fileError);
        Require(fileRead == read && (!read || SameRules(parsed, loaded)) &&
                (read || fileError.substr(fileError.find(':')) == error.substr(error.find(':'))));
    }
    if (read) {
        CheckTakenAgain(parsed);
    }

    // Each line as one rule: what is taken is taken again from its text, and a refusal says why
    for (size_t start = 0, end = 0; start < text.size() && end != std::string::npos; start = end + 1) {
        end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = line.find('=');
        if (equals == std::string::npos || line.find('\0') != std::string::npos) {
            continue;
        }
        Rules one;
        std::string name = line.substr(0, equals);
        if (!SetRuleFromText(&one, name.c_str(), line.substr(equals + 1).c_str(), &error)) {
            Require(!error.empty());
            continue;
        }
        const RuleField& field = *FindNamedRule(name.c_str());
        Rules back;
        Require(SetRuleFromText(&back, field.name, RuleValueText(one, field).c_str(), &error) &&
                !RuleDiffers(back, one, field));
        CheckTakenAgain(one);
    }
    return 0;
}
