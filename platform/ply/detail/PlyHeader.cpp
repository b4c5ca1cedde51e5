/*
 * Reads and writes the text header of a PLY file. ReadHeader expects the 4-byte magic line to be
 * already consumed. It pulls LF-ended lines from the Input through NextLine and splits each into
 * words. From those it fills the storage mode, obj_infos, elements and properties of t_ply_, and
 * reports the first problem through Report, tagged with the line number. Each property line is
 * attached to the most recent element line, so element lines must come first. WriteHeader rebuilds
 * the same text from those fields as one string and appends it to the output buffer.
 */
#include <ply/detail/PlyFile.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ply::detail {

namespace {

// Real headers are a few hundred bytes; the caps stop a file without line
// breaks (or with millions of declarations) from growing memory unbounded.
constexpr std::size_t MAX_LINE = 64 * 1024;
// Counted the same way as header_bytes in ReadHeader: the magic line plus every line and its LF.
constexpr std::size_t MAX_HEADER = 1024 * 1024;

// LF is absent because NextLine strips it. A CR left inside a line separates words like a space
// does.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Leading, trailing and repeated blanks produce no empty words, so "  property  float x " gives
// three words. The views point into `line` and hold only while that string is unchanged.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        // After the last word the blank-skipping loop reaches the end with i == start, so trailing
        // blanks push nothing.
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// End means the input ran out without a read error; Failed means the stream reported an error.
enum class LineResult { Ok, End, TooLong, Failed };

// One header line without its LF (and without a CR before it).
LineResult NextLine(Input &in, std::string &line) {
    // `searched` counts buffered bytes already known to hold no LF, so each pass scans only the
    // bytes that Ensure has just added.
    std::size_t searched = 0;
    for (;;) {
        const char *data = in.Data();
        // Data() is fetched again on every pass because Ensure may move the unread bytes to the
        // front of the buffer or resize it.
        const void *lf = std::memchr(data + searched, '\n', in.Available() - searched);
        if (lf) {
            std::size_t length = static_cast<const char *>(lf) - data;
            line.assign(data, length);
            // The extra byte consumes the LF itself, so the next call starts at the following
            // line.
            in.Consume(length + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return LineResult::Ok;
        }
        searched = in.Available();
        // The cap applies to bytes without an LF. A line is refused once 65536 buffered bytes hold
        // none.
        if (searched >= MAX_LINE) {
            return LineResult::TooLong;
        }
        // The call asks for at least one byte more than is buffered. If the input ends before an
        // LF, the partial line is not returned and End is reported instead.
        if (!in.Ensure(searched + 1)) {
            return in.Failed() ? LineResult::Failed : LineResult::End;
        }
    }
}

// Takes only ASCII digits, with no sign. Any word longer than ten digits is refused before the
// loop, so the long long cannot overflow. For example, "2147483648" is computed and then refused
// by MAX_COUNT, while "007" gives 7.
bool ParseCount(std::string_view word, long &count) {
    if (word.empty() || word.size() > 10) {
        return false;
    }
    long long value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > MAX_COUNT) {
        return false;
    }
    count = static_cast<long>(value);
    return true;
}

// TypeFromWord also recognises "list". The scalar check turns that word into -1, the same result
// as a word that names no type.
int ScalarType(std::string_view word) {
    int t = TypeFromWord(word.data(), word.size());
    return IsScalarType(t) ? t : -1;
}

} // namespace

bool ReadHeader(t_ply_ &ply) {
    Input &in = *ply.input;
    bool have_format = false;
    // Four bytes for "ply\n", read before this function runs.
    std::size_t header_bytes = 4;
    std::size_t number = 1; // the magic line was line 1
    std::string line;
    // Every error path returns the result of this lambda, so exactly one message is reported,
    // carrying the current line number.
    auto fail = [&](const std::string &why) {
        Report(ply, "ply_read_header: line " + std::to_string(number) + ": " + why);
        return false;
    };

    for (;;) {
        // The counter advances before the read, so it names the line just read, including blank
        // and comment lines.
        ++number;
        LineResult result = NextLine(in, line);
        if (result == LineResult::TooLong) {
            return fail("line longer than " + std::to_string(MAX_LINE) + " bytes");
        }
        if (result == LineResult::Failed) {
            return fail("reading the file failed");
        }
        if (result == LineResult::End) {
            return fail("the file ends before \"end_header\"");
        }
        // The +1 counts the LF; a stripped CR is not counted.
        header_bytes += line.size() + 1;
        if (header_bytes > MAX_HEADER) {
            return fail("header longer than " + std::to_string(MAX_HEADER) + " bytes");
        }

        std::vector<std::string_view> words = Words(line);
        if (words.empty()) {
            continue;
        }
        std::string_view key = words[0];
        // Comments are dropped, not stored, so WriteHeader does not reproduce them.
        if (key == "comment") {
            continue;
        }
        if (key == "obj_info") {
            // The text is everything after the keyword and one separator,
            // kept as written (it may carry meaningful spaces).
            std::string_view rest = std::string_view(line).substr(line.find("obj_info") + 8);
            if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) {
                rest.remove_prefix(1);
            }
            ply.obj_infos.emplace_back(rest);
            continue;
        }
        if (key == "format") {
            if (have_format) {
                return fail("a second format line");
            }
            // Exactly three words are required; a trailing extra word is an error.
            if (words.size() != 3) {
                return fail("expected \"format <storage> 1.0\"");
            }
            if (words[1] == "ascii") {
                ply.mode = PLY_ASCII;
            } else if (words[1] == "binary_little_endian") {
                ply.mode = PLY_LITTLE_ENDIAN;
            } else if (words[1] == "binary_big_endian") {
                ply.mode = PLY_BIG_ENDIAN;
            } else {
                return fail("unknown storage format \"" + std::string(words[1]) + "\"");
            }
            // The version is compared as text, so "1.00" is refused.
            if (words[2] != "1.0") {
                return fail("unsupported version \"" + std::string(words[2]) + "\"");
            }
            have_format = true;
            continue;
        }
        if (key == "element") {
            long count = 0;
            if (words.size() != 3) {
                return fail("expected \"element <name> <count>\"");
            }
            if (!ParseCount(words[2], count)) {
                return fail("instance count \"" + std::string(words[2]) +
                            "\" is not a whole number from 0 to 2147483647");
            }
            // Elements are kept in declaration order, with index equal to their position. Repeated
            // names are accepted as separate elements.
            t_ply_element_ &element = ply.elements.emplace_back();
            element.name = std::string(words[1]);
            element.ninstances = count;
            element.index = ply.elements.size() - 1;
            continue;
        }
        if (key == "property") {
            if (ply.elements.empty()) {
                return fail("property before any element");
            }
            t_ply_element_ &element = ply.elements.back();
            t_ply_property_ property;
            // A list line needs exactly five words. A four-word list line fails the size check
            // below and gets the generic message.
            if (words.size() == 5 && words[1] == "list") {
                int length_type = ScalarType(words[2]);
                int value_type = ScalarType(words[3]);
                // ScalarType gives -1 for an unknown word, which is not an integer type, so a bad
                // length word is reported here.
                if (!IsIntegerType(length_type)) {
                    return fail("list length type \"" + std::string(words[2]) +
                                "\" is not an integer type");
                }
                if (value_type < 0) {
                    return fail("unknown type \"" + std::string(words[3]) + "\"");
                }
                property.type = PLY_LIST;
                property.length_type = static_cast<e_ply_type>(length_type);
                property.value_type = static_cast<e_ply_type>(value_type);
                property.name = std::string(words[4]);
            } else if (words.size() == 3) {
                int type = ScalarType(words[1]);
                if (type < 0) {
                    return fail("unknown type \"" + std::string(words[1]) + "\"");
                }
                property.type = static_cast<e_ply_type>(type);
                property.name = std::string(words[2]);
            } else {
                return fail("expected \"property <type> <name>\" or "
                            "\"property list <type> <type> <name>\"");
            }
            property.element = &element;
            // Properties are numbered by their position within their own element.
            property.index = element.properties.size();
            element.properties.push_back(std::move(property));
            continue;
        }
        // At least one format line is required, but zero elements are accepted. The input is left
        // just past this line's LF, where the body begins.
        if (key == "end_header") {
            if (words.size() != 1) {
                return fail("unexpected words after \"end_header\"");
            }
            if (!have_format) {
                return fail("no format line before \"end_header\"");
            }
            return true;
        }
        // Any other first word, including a misspelled keyword, stops the read.
        return fail("unknown header keyword \"" + std::string(key) + "\"");
    }
}

bool WriteHeader(t_ply_ &ply) {
    std::string text = "ply\nformat ";
    // Any mode other than ascii or big endian is written as little endian.
    switch (ply.mode) {
        case PLY_ASCII: text += "ascii"; break;
        case PLY_BIG_ENDIAN: text += "binary_big_endian"; break;
        default: text += "binary_little_endian"; break;
    }
    text += " 1.0\n";
    // Object information leads the header whatever the order of the calls.
    for (const std::string &info : ply.obj_infos) {
        // An empty entry is written as the bare keyword, which ReadHeader reads back as empty
        // text.
        text += info.empty() ? "obj_info\n" : "obj_info " + info + "\n";
    }
    for (const t_ply_element_ &element : ply.elements) {
        text += "element " + element.name + " " + std::to_string(element.ninstances) + "\n";
        for (const t_ply_property_ &property : element.properties) {
            text += "property ";
            if (property.type == PLY_LIST) {
                text += std::string("list ") + TypeWord(property.length_type) + " " +
                        TypeWord(property.value_type) + " ";
            } else {
                text += std::string(TypeWord(property.type)) + " ";
            }
            text += property.name + "\n";
        }
    }
    text += "end_header\n";
    // The whole header goes into the Output buffer in one Append, which may flush. A failure is
    // reported once.
    if (!ply.output.Append(text.data(), text.size())) {
        Report(ply, "ply_write_header: writing the header failed");
        return false;
    }
    return true;
}

} // namespace ply::detail
