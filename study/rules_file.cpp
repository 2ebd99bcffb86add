// rules_file.cpp -- rules files read line by line against the rules' table, and written from it.
#include "study/rules_file.h"

#include <cstring>
#include <string_view>

#include "study/game_figures.h"
#include "study/limits.h"
#include "study/rule_text.h"
#include "study/text_lines.h"

namespace {

// Reads 'name = value' text into a Rules value and prints one back in the same form. Text in
// memory and a file on disk both end up in ReadRules, which takes a line at a time, drops comments
// and blanks, and hands each name and value to SetRuleFromText. It fills a copy and assigns it to
// the caller's rules after the last line, so a failure part way changes nothing. Writing goes
// through the rule fields first, then the row switches.
std::string_view Trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ReadRules(TextLines* lines, const char* name, Rules* rules, std::string* error) {
    // Starts from the caller's values, so a rule that no line names keeps the one it came with.
    Rules read = *rules;
    int64_t givenAt[kNamedRuleCount] = {};  // The line that gave each rule or switch, or 0
    int64_t lineNumber = 0;
    auto fail = [&](const std::string& reason) {
        *error = std::string(name) + ":" + std::to_string(lineNumber) + ": " + reason;
        return false;
    };
    std::string_view line;
    for (;;) {
        LineKind kind = NextLine(lines, &line);
        if (kind == LINE_NONE) {
            break;
        }
        if (kind == LINE_UNREADABLE) {
            *error = std::string(name) + ": cannot be read: " + std::strerror(lines->error);
            return false;
        }
        // Counted before the checks below, so that fail names the line at hand; blank and comment
        // lines count too.
        lineNumber++;
        if (lineNumber > kMostRulesFileLines) {
            return fail("more than " + std::to_string(kMostRulesFileLines) + " lines: not a rules file");
        }
        if (kind == LINE_TOO_LONG) {
            return fail("line longer than " + std::to_string(kMaxTextLine) + " characters");
        }
        // A last line without its newline is a line all the same: the file was written by hand
        if (line.find('\0') != std::string_view::npos) {
            return fail("a NUL byte: not a text file");
        }
        // With no '#', find gives npos and substr keeps the whole line. 'biteTime = 12  # later'
        // leaves 'biteTime = 12'.
        std::string_view rule = Trimmed(line.substr(0, line.find('#')));
        if (rule.empty()) {
            continue;
        }
        size_t equals = rule.find('=');
        if (equals == std::string_view::npos) {
            return fail(std::string("'").append(rule).append("' is no rule: a rule is 'name = value'"));
        }
        // Copied into strings because c_str() needs an ending NUL, which a view does not promise.
        std::string ruleName(Trimmed(rule.substr(0, equals)));
        std::string value(Trimmed(rule.substr(equals + 1)));
        std::string reason;
        if (!SetRuleFromText(&read, ruleName.c_str(), value.c_str(), &reason)) {
            return fail(reason);
        }
        // The pointer is used unchecked because SetRuleFromText has just accepted the name, so
        // this lookup must stay after that call.
        int64_t& at = givenAt[NamedRuleIndex(*FindNamedRule(ruleName.c_str()))];
        if (at != 0) {
            return fail(ruleName + " given twice, first on line " + std::to_string(at));
        }
        at = lineNumber;
    }
    *rules = read;
    return true;
}

}  // namespace

bool ParseRulesText(const std::string& text, const char* name, Rules* rules, std::string* error) {
    TextLines lines;
    lines.pending = text;
    return ReadRules(&lines, name, rules, error);
}

bool ReadRulesFile(const char* path, Rules* rules, std::string* error, FileIdentity* read) {
    return ReadTextFile(path, error, read,
                        [&](TextLines* lines) { return ReadRules(lines, path, rules, error); });
}

void WriteRulesFile(FILE* file, const Rules& rules) {
    std::fputs("# The rules of Tavrel FSM Demo, as a rules file for tavrel-lab --rules FILE: `name = value`\n"
               "# lines, '#' comments. Each rule with its meaning, its unit and the values the lab accepts; "
               "a rule a\n"
               "# file leaves out keeps the game's value.\n",
               file);
    for (const RuleField& field : kRuleFields) {
        std::fprintf(file, "\n# %s\n# %s\n%s = %s\n", field.meaning, RuleRangeText(field).c_str(), field.name,
                     RuleValueText(rules, field).c_str());
    }
    std::fputs(
        "\n# The switches of the machine's rows: a row switched off never fires, and the update goes on as\n"
        "# if its condition did not hold (the next row of its state is tested; with none left, the state\n"
        "# goes on). The game keeps every row on.\n",
        file);
    for (const RuleField& field : kRowSwitches.field) {
        // The switch's bit is also the index of its row, so the two tables must keep the same
        // numbering.
        const MosquitoRow& row = kMosquitoRows[field.bit];
        char condition[200];
        FormatRuleWords(row.condition, rules, condition, sizeof condition);
        std::fprintf(file, "\n# %s to %s: %s\n# off: %s\n# %s\n%s = %s\n", StateName(row.from),
                     StateName(row.to), condition, field.meaning, RuleRangeText(field).c_str(), field.name,
                     RuleValueText(rules, field).c_str());
    }
}
