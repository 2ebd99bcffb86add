// rule_text.cpp -- rules read from and written as text.
#include "inspect/rule_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A plain decimal number (strtod's own forms but for infinities, NaN and hexadecimal), all of `text`.
bool Number(const char* text, double* value) {
    // strtod skips leading blanks and takes a leading plus, so both are refused here. Empty text
    // must go too: strtod would convert nothing, leave `end` on the terminator and pass it as 0.
    if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text)) || *text == '+') {
        return false;
    }
    // Letters other than e and E stop here, which keeps out "inf", "nan" and "0x10". Reading c[-1]
    // stays inside the text because a plus in first place has already been refused.
    for (const char* c = text; *c != '\0'; c++) {
        // An exponent may say its sign, as people write it: 1.5e+2
        bool exponentSign = *c == '+' && (c[-1] == 'e' || c[-1] == 'E');
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.' && *c != '-' && *c != 'e' &&
            *c != 'E' && !exponentSign) {
            return false;
        }
    }
    errno = 0;
    char* end = nullptr;
    double parsed = std::strtod(text, &end);
    // Catches what the character check lets through: "1-2" and "1.5e" leave a tail unread, and
    // 1e999 sets ERANGE, which is why errno is cleared first.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

std::string Shortest(double value, int most, bool asFloat) {
    char text[40];
    // As many digits as the whole part has, at least: 20 reads "20", not "2e+01"
    int whole = std::fabs(value) >= 1.0 ? static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1 : 1;
    // Capping the start at `most` makes the loop run at least once: 1e20 has 21 whole digits, and
    // without the cap `text` would stay unset.
    for (int digits = std::min(whole, most); digits <= most; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        double back = std::strtod(text, nullptr);
        if (asFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value) {
            break;
        }
    }
    return text;
}

}  // namespace

bool SetRuleFromText(Rules* rules, const char* name, const char* value, std::string* error) {
    const RuleField* field = FindRule(name);
    if (field == nullptr) {
        *error = std::string("'") + name + "' is no rule of the game";
        return false;
    }
    double number = 0.0;
    std::string said = std::string(name) + "=" + value + ": ";
    if (!Number(value, &number)) {
        *error = said + "not a number";
        return false;
    }
    if (!SetRule(*rules, *field, number)) {
        *error = said + RuleRangeText(*field);
        return false;
    }
    return true;
}

// Both limits pass through a scratch Rules, so they are worded like stored values of the field's
// type. The lowest must become text before the second SetRule replaces it.
std::string RuleBoundsText(const RuleField& field) {
    Rules bounds;
    SetRule(bounds, field, field.lowest);
    std::string lowest = RuleValueText(bounds, field);
    SetRule(bounds, field, field.highest);
    return "from " + lowest + " to " + RuleValueText(bounds, field) + " " + field.unit;
}

std::string RuleRangeText(const RuleField& field) {
    return (field.type == RULE_INT ? "a whole number " : "a number ") + RuleBoundsText(field);
}

// Parses into a scratch Rules, so `number` receives the value as the field holds it, not as typed.
// On failure `number` is left alone.
const RuleField* ReadRuleText(const char* name, const char* value, double* number, std::string* error) {
    Rules read;
    if (!SetRuleFromText(&read, name, value, error)) {
        return nullptr;
    }
    const RuleField* field = FindRule(name);
    *number = RuleValue(read, *field);
    return field;
}

std::string ShortestText(double value) {
    return Shortest(value, 17, false);
}

std::string ShortestText(float value) {
    return Shortest(value, 9, true);
}

// Comparing texts also tells -0 from 0, which == would call equal.
bool RuleDiffers(const Rules& a, const Rules& b, const RuleField& field) {
    // The shortest texts read back to the very values, so they differ where the bits do
    return RuleValueText(a, field) != RuleValueText(b, field);
}

std::string RuleValueText(const Rules& rules, const RuleField& field) {
    double value = RuleValue(rules, field);
    switch (field.type) {
    case RULE_FLOAT:
        return ShortestText(static_cast<float>(value));
    case RULE_DOUBLE:
        return ShortestText(value);
    case RULE_INT:
        return std::to_string(static_cast<int64_t>(value));
    }
    return "";
}

// Lists the differing rules as name=value in kRuleFields order, the separator only between
// entries; empty when `rules` matches kGameRules.
std::string ChangedRulesText(const Rules& rules, const char* separator) {
    std::string text;
    for (const RuleField& field : kRuleFields) {
        if (RuleDiffers(rules, kGameRules, field)) {
            text +=
                (text.empty() ? "" : separator) + std::string(field.name) + "=" + RuleValueText(rules, field);
        }
    }
    return text;
}
