// rule_text.cpp -- rules read from and written as text.
#include "study/rule_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A plain decimal number (strtod's own forms but for infinities, NaN and hexadecimal), all of `text`, its
// whole part without a leading zero ("0.5", not "00.5"): null, or what it is not. One too small for a double
// reads as the nearest, as one too small for a float rule does; one too large as an infinity, past every
// rule's bounds.
const char* NumberProblem(const char* text, double* value) {
    const char* notANumber = "not a number";
    // strtod skips leading spaces, takes a leading '+' and reads an empty text as 0 with nothing
    // left over, so these three are refused before it runs.
    if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text)) || *text == '+') {
        return notANumber;
    }
    const char* digits = *text == '-' ? text + 1 : text;
    // digits[1] may be read because digits[0] is '0' and not the terminator. "-007" is refused
    // here, while "0", "-0" and "0.5" pass.
    if (digits[0] == '0' && std::isdigit(static_cast<unsigned char>(digits[1]))) {
        return "a number is written without leading zeros";
    }
    // Keeps out the letters of strtod's "inf", "nan" and "0x" forms. Looking back at c[-1] stays
    // inside the text, as a leading '+' was refused above.
    for (const char* c = text; *c != '\0'; c++) {
        // An exponent may say its sign, as people write it: 1.5e+2
        bool exponentSign = *c == '+' && (c[-1] == 'e' || c[-1] == 'E');
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.' && *c != '-' && *c != 'e' &&
            *c != 'E' && !exponentSign) {
            return notANumber;
        }
    }
    char* end = nullptr;
    double parsed = std::strtod(text, &end);
    // The loop checks characters, not their order: "1-2", "1e" and "." get through it, and strtod
    // then stops before the end of the text.
    if (*end != '\0' || std::isnan(parsed)) {
        return notANumber;
    }
    *value = parsed;
    return nullptr;
}

std::string Shortest(double value, int most, bool asFloat) {
    char text[40];
    // As many digits as the whole part has, at least: 20 reads "20", not "2e+01"
    int whole = std::fabs(value) >= 1.0 ? static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1 : 1;
    // Tries one more digit at a time until the text reads back. 1000 starts at 4 digits and gives
    // "1000", where 1 digit would give "1e+03", which also reads back. Capping the start at `most`
    // makes the loop run at least once, so `text` is filled even for 1e20, whose whole part has 21
    // digits.
    for (int digits = std::min(whole, most); digits <= most; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        double back = std::strtod(text, nullptr);
        // A float is compared as a float: 0.1f widened to double is not the double 0.1, yet "0.1"
        // reads back to the same float.
        if (asFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value) {
            break;
        }
    }
    return text;
}

// The switches' names, for a name that looks like one and is not
std::string SwitchNames() {
    std::string names;
    for (const RuleField& field : kRowSwitches.field) {
        names += (names.empty() ? "" : ", ") + std::string(field.name);
    }
    return names;
}

}  // namespace

const RuleField& NamedRuleAt(size_t index) {
    return index < kRuleCount ? kRuleFields[index] : kRowSwitches.field[index - kRuleCount];
}

// The inverse of NamedRuleAt, found by the setting's position in its table. The reference must be
// to the table's own element: a copy of a field would give a meaningless index.
size_t NamedRuleIndex(const RuleField& setting) {
    if (setting.type == RULE_SWITCH) {
        return kRuleCount + static_cast<size_t>(&setting - kRowSwitches.field);
    }
    return static_cast<size_t>(&setting - kRuleFields);
}

const RuleField* FindNamedRule(const char* name) {
    const RuleField* field = FindRule(name);
    return field != nullptr ? field : FindRowSwitch(name);
}

bool SetRuleFromText(Rules* rules, const char* name, const char* value, std::string* error) {
    const RuleField* field = FindNamedRule(name);
    if (field == nullptr) {
        *error =
            std::strncmp(name, "row.", 4) == 0
                ? "'" + VisibleText(name) + "' is no switch of the machine's rows; they are " + SwitchNames()
                : "'" + VisibleText(name) + "' is no rule of the game";
        return false;
    }
    double number = 0.0;
    std::string said = VisibleText(name) + "=" + VisibleText(value) + ": ";
    if (field->type == RULE_SWITCH) {
        bool on = std::strcmp(value, "on") == 0;
        if (!on && std::strcmp(value, "off") != 0) {
            *error = said + "a row is on or off";
            return false;
        }
        // RuleValueText reads a switch back the same way, with anything but 0 as "on".
        SetTakenRule(*rules, *field, on ? 1.0 : 0.0);
        return true;
    }
    if (const char* problem = NumberProblem(value, &number)) {
        *error = said + problem;
        return false;
    }
    // SetRule does the bounds check, so a number too large for a double, such as 1e999, arrives as
    // an infinity and is refused here with the range.
    if (!SetRule(*rules, *field, number)) {
        *error = said + RuleRangeText(*field);
        return false;
    }
    return true;
}

std::string RuleBoundsText(const RuleField& field) {
    if (field.type == RULE_SWITCH) {
        return field.unit;
    }
    // A rule's bounds are values it accepts (RuleAccepts)
    Rules lowest, highest;
    // The bounds go through a Rules record so that they print in the rule's own type, as its
    // values do.
    SetTakenRule(lowest, field, field.lowest);
    SetTakenRule(highest, field, field.highest);
    return "from " + RuleValueText(lowest, field) + " to " + RuleValueText(highest, field) + " " + field.unit;
}

std::string RuleRangeText(const RuleField& field) {
    if (field.type == RULE_SWITCH) {
        return field.unit;
    }
    return (field.type == RULE_INT ? "a whole number " : "a number ") + RuleBoundsText(field);
}

const RuleField* ReadRuleText(const char* name, const char* value, double* number, std::string* error) {
    // A scratch record takes the value, so the number handed back has been through the rule's
    // type: for a float rule "0.1" comes back as 0.1f widened, not as the double 0.1.
    Rules read;
    if (!SetRuleFromText(&read, name, value, error)) {
        return nullptr;
    }
    // Not null, since SetRuleFromText has just found the same name.
    const RuleField* field = FindNamedRule(name);
    *number = RuleValue(read, *field);
    return field;
}

std::string VisibleText(std::string_view text) {
    std::string shown;
    for (size_t i = 0; i < text.size(); i++) {
        // Unsigned, so that the bytes of UTF-8 text from 0x80 up are not negative and taken for
        // control characters below 0x20.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (text.substr(i, 3) == "\xEF\xBB\xBF") {
            shown += "<U+FEFF>";
            // Skips two bytes here and the third in the loop's own step.
            i += 2;
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

void SetTakenRule(Rules& rules, const RuleField& field, double value) {
    if (!SetRule(rules, field, value)) {
        std::fprintf(stderr, "tavrel-lab: %s=%s was taken once and refused now: a fault of the lab\n",
                     field.name, ShortestText(value).c_str());
        std::abort();
    }
}

std::string ShortestText(double value) {
    // 17 significant digits are enough to read back any finite double, and 9 any finite float, so
    // the last try always succeeds.
    return Shortest(value, 17, false);
}

std::string ShortestText(float value) {
    return Shortest(value, 9, true);
}

// Comparing the values with == would take 0 and -0 as equal; as text they are "0" and "-0".
bool RuleDiffers(const Rules& a, const Rules& b, const RuleField& field) {
    // The shortest texts read back to the very values, so they differ where the bits do
    return RuleValueText(a, field) != RuleValueText(b, field);
}

std::string RuleValueText(const Rules& rules, const RuleField& field) {
    double value = RuleValue(rules, field);
    switch (field.type) {
    case RULE_FLOAT:
        // The cast picks the float overload; as a double, 0.1f would be written with many more
        // digits.
        return ShortestText(static_cast<float>(value));
    case RULE_DOUBLE:
        return ShortestText(value);
    case RULE_INT:
        return std::to_string(static_cast<int64_t>(value));
    case RULE_SWITCH:
        return value != 0.0 ? "on" : "off";
    }
    return "";
}

std::string ChangedRulesText(const Rules& rules, const char* separator) {
    std::string text;
    for (size_t i = 0; i < kNamedRuleCount; i++) {
        const RuleField& field = NamedRuleAt(i);
        if (RuleDiffers(rules, kGameRules, field)) {
            text +=
                (text.empty() ? "" : separator) + std::string(field.name) + "=" + RuleValueText(rules, field);
        }
    }
    return text;
}

std::string RowsOffJson(const Rules& rules) {
    std::string json = "[";
    for (int row = 0; row < kMosquitoRowCount; row++) {
        if (RowOff(static_cast<MosquitoRowId>(row), rules)) {
            // The opening bracket is already in `json`, so a size above 1 means an earlier name
            // needs a comma. Names go in unescaped, so a row's name must hold no quote or
            // backslash.
            json += (json.size() > 1 ? ",\"" : "\"") + std::string(kMosquitoRows[row].name) + "\"";
        }
    }
    return json + "]";
}
