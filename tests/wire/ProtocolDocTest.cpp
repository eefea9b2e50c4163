// The layout tables of docs/protocol.md against the records' layout declarations: the document must say
// what the code does, byte for byte.
#include "wire/FixedCmdData.h"
#include "wire/FixedEventData.h"
#include "wire/SerializedRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Vantrel::Pelto {
namespace {

// A record as a list of rows ("+8 int32 request id" in a fixed layout, "uint64 window handle" in a
// sequence) and its size: the minimum of a fixed command or a composite, the fixed part of a serialized
// record.
struct Described {
    // Rows in declaration or document order; Differences compares them index by index.
    std::vector<std::string> rows;
    // Empty when no size is declared or found. A size is compared only when the code declares one.
    std::optional<std::size_t> size;
};

using Records = std::map<std::string, Described>;

// ---- The declarations.

template <typename Record, typename Codec> std::string Row(const WireField<Record, Codec>& field) {
    // A field with an empty name gives its type name alone.
    const std::string type = field.codec.TypeName();
    return field.name.empty() ? type : type + " " + std::string(field.name);
}

// Gives "reserved 4" for a 4-byte gap, the same form that FixedRow and ReadDocument produce from
// "4 reserved bytes" and "4 bytes".
std::string Row(const ReservedBytes& reserved) {
    return "reserved " + std::to_string(reserved.width);
}

template <typename... Fields>
void Declare(Records& records, const FixedLayout<Fields...>& layout, bool sized) {
    // operator[] creates the entry or reuses it; the fold expression pushes one "+offset " row for
    // each field, in tuple order.
    Described& described = records[std::string(layout.name)];
    std::apply(
        [&](const auto&... field) {
            (described.rows.push_back("+" + std::to_string(field.offset) + " " + Row(field)), ...);
        },
        layout.fields);
    // Event layouts pass false, because the document's event table has no minimum to compare.
    if (sized) {
        described.size = layout.Minimum();
    }
}

// Serialized rows carry no offsets; the size is the fixed part of the sequence.
template <typename... Fields> void Declare(Records& records, const FieldSequence<Fields...>& sequence) {
    Described& described = records[std::string(sequence.name)];
    std::apply([&](const auto&... field) { (described.rows.push_back(Row(field)), ...); }, sequence.fields);
    described.size = sequence.FixedPart();
}

// Keys are the layout and sequence names, and ReadDocument keys by the backticked name in a row's
// first cell, so the two must be spelled alike.
Records Declarations() {
    Records records;
    Declare(records, SharedTextureInfo::layout, true);
    Declare(records, DxAdapterInfo::layout, true);
    Declare(records, CreateBrowserCmdData::layout, true);
    Declare(records, StopBrowserCmdData::layout, true);
    Declare(records, ExecuteJavaScriptCmdData::layout, true);
    Declare(records, ResizeBrowserCmdData::layout, true);
    Declare(records, LoadUrlCmdData::layout, true);
    Declare(records, SetAudioMuteCmdData::layout, true);
    Declare(records, SetAuthenticationTokenCmdData::layout, true);
    Declare(records, SetJSDialogConfirmCmdData::layout, true);
    Declare(records, SetVolumeLevelCmdData::layout, true);
    Declare(records, ReloadBrowserCmdData::layout, true);
    // The event table has no minimum column: every fixed event is FixedEventSize bytes.
    Declare(records, OnBeforeCloseEventData::layout, false);
    Declare(records, OnBeforePopupEventData::layout, false);
    Declare(records, JSObjectCallbackEventData::layout, false);
    Declare(records, OnAddressChangeEventData::layout, false);
    Declare(records, OnCursorChangeEventData::layout, false);
    Declare(records, OnAfterCreatedEventData::layout, false);
    Declare(records, ExecuteJavaScriptResultEventData::layout, false);
    Declare(records, ResizeBrowserResultEventData::layout, false);
    Declare(records, OnLoadEndEventData::layout, false);
    Declare(records, OnModalDialogEventData::layout, false);
    Declare(records, WinMsgCmdData::fields);
    Declare(records, ImeCommitTextCmdData::fields);
    Declare(records, ImeSetCompositionCmdData::fields);
    Declare(records, ImeCancelCompositionCmdData::fields);
    Declare(records, ImeFinishCompositionCmdData::fields);
    Declare(records, SetCookieCmdData::fields);
    Declare(records, DeleteCookiesCmdData::fields);
    Declare(records, ImeCompositionRangeChangedCallbackData::fields);
    Declare(records, OnLoadErrorEventData::fields);
    Declare(records, OnJSDialogEventData::fields);
    return records;
}

// ---- The document. Plain string handling: the document is small and its tables regular.

std::string Trim(const std::string& text) {
    // Only spaces are trimmed; a text of nothing but spaces gives "".
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// n separators give n + 1 parts, empty parts included: "a; b" split on "; " gives "a" and "b".
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size()) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::vector<std::string> Cells(const std::string& line) {
    // "| a | b |" splits into " a ", " b " and the empty piece after the closing bar, which is
    // dropped, and trimming then gives "a" and "b".
    std::vector<std::string> cells = Split(line.substr(1), "|");
    cells.pop_back(); // after the closing bar
    for (std::string& cell : cells) {
        cell = Trim(cell);
    }
    return cells;
}

// Digits only; an empty text is not a number.
bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The number that ends `text` ("L + 24" gives 24), if any.
std::optional<std::size_t> TrailingNumber(const std::string& text) {
    // An all-digit text makes find_last_not_of return npos, and npos + 1 wraps to 0, so the whole
    // text is read. A text with no trailing digit gives start == size and nullopt.
    const std::size_t start = text.find_last_not_of("0123456789") + 1;
    return start < text.size() ? std::optional(std::stoul(text.substr(start))) : std::nullopt;
}

// Drops the explanations: parentheses, and whatever follows a comma or a full stop.
std::string Bare(const std::string& text) {
    // '(' raises the depth before the check and ')' lowers it after, so both parentheses and
    // everything between them are dropped. An unmatched ')' at depth 0 is kept. For example,
    // "int32 id (signed), more" becomes "int32 id , more", and the cut below then gives "int32
    // id".
    std::string plain;
    int depth = 0;
    for (const char c : text) {
        depth += c == '(' ? 1 : 0;
        if (depth == 0) {
            plain += c;
        }
        depth -= c == ')' && depth > 0 ? 1 : 0;
    }
    // Only a comma or full stop followed by a space ends the text, so "3.5" survives. Trailing
    // punctuation is stripped afterwards.
    const std::size_t cut = std::min({plain.find(", "), plain.find(". "), plain.size()});
    plain = Trim(plain.substr(0, cut));
    while (!plain.empty() && (plain.back() == '.' || plain.back() == ',')) {
        plain.pop_back();
    }
    return plain;
}

// "+8 int32 request id", "+40 4 reserved bytes", "+8 `DxAdapterInfo`", "+48 URL text", "+28 text field
// target URL" in the words of the declarations.
std::string FixedRow(const std::string& segment, const std::string& textFieldCapacity) {
    const std::string bare = Bare(segment);
    const std::size_t space = bare.find(' ');
    // A segment that does not start with "+digits " is returned marked, so it never equals a
    // declared row and shows up as a difference.
    if (!bare.starts_with('+') || space == std::string::npos || !IsNumber(bare.substr(1, space - 1))) {
        return "unreadable: " + segment;
    }
    // `at` keeps its trailing space, so each result reads "+8 ...".
    const std::string at = bare.substr(0, space + 1);
    const std::string rest = bare.substr(space + 1);
    const std::string reservedBytes = " reserved bytes";
    if (rest == "window handle") {
        return at + "uint64 window handle";
    }
    if (rest.ends_with(reservedBytes)) {
        // "+40 4 reserved bytes" becomes "+40 reserved 4".
        return at + "reserved " + rest.substr(0, rest.size() - reservedBytes.size());
    }
    if (rest.starts_with('`')) {
        // "+8 `DxAdapterInfo`" becomes "+8 DxAdapterInfo".
        return at + rest.substr(1, rest.find('`', 1) - 1);
    }
    if (rest.starts_with("text field ")) {
        // The document's capacity is inserted: with "2048", "+28 text field target URL" becomes
        // "+28 text field 2048 target URL". This check comes before the " text" suffix case below.
        return at + "text field " + textFieldCapacity + rest.substr(std::string("text field").size());
    }
    if (rest.ends_with(" text")) {
        // "+48 URL text" becomes "+48 text URL".
        return at + "text " + rest.substr(0, rest.size() - std::string(" text").size());
    }
    return at + rest;
}

bool IsScalar(const std::string& word) {
    // The type words that a count field may start with.
    for (const char* scalar : {"flag", "uint8", "int32", "uint32", "int64", "uint64", "float32"}) {
        if (word == scalar) {
            return true;
        }
    }
    return false;
}

// Serialized fields; "uint32 underline count n; n underlines" is one list field.
std::vector<std::string> SequenceRows(const std::string& cell) {
    std::vector<std::string> rows;
    for (const std::string& segment : Split(cell, "; ")) {
        const std::string bare = Bare(segment);
        // Merges a count row with the "n ...s" segment after it. Given "uint32 underline count n;
        // n underlines", `counted` is "underline", the list item is "underline", and the row
        // becomes "list of uint32 underline underline".
        if (bare.starts_with("n ") && bare.ends_with('s') && !rows.empty() &&
            rows.back().ends_with(" count n") && IsScalar(rows.back().substr(0, rows.back().find(' ')))) {
            const std::string count = rows.back();
            const std::size_t space = count.find(' ');
            const std::string counted =
                count.substr(space + 1, count.size() - space - 1 - std::string(" count n").size());
            rows.back() =
                "list of " + count.substr(0, space) + " " + bare.substr(2, bare.size() - 3) + " " + counted;
        } else {
            rows.push_back(bare);
        }
    }
    return rows;
}

Records ReadDocument(std::istream& document) {
    const std::string textFieldIntro = "A *text field* is ";
    Records records;
    std::string section;
    // Stays "?" until the intro line is read, so a text field listed before it cannot match a
    // declaration.
    std::string textFieldCapacity = "?";
    // The shared-value record whose offset rows are being read; each ### heading clears it.
    std::string composite;
    for (std::string line; std::getline(document, line);) {
        if (line.starts_with("### ")) {
            section = line.substr(4);
            composite.clear();
            continue;
        }
        if (line.starts_with(textFieldIntro)) {
            const std::string after = line.substr(textFieldIntro.size());
            // The first word after the intro, e.g. "2048" in "A *text field* is 2048 bytes".
            textFieldCapacity = after.substr(0, after.find(' '));
            continue;
        }
        // A line like "`Name`, 32 ..." starts a shared-value record, and stoul reads its size from
        // the leading digits after "`, ".
        if (section == "Shared values" && line.starts_with('`') && line.find("`, ") != std::string::npos) {
            composite = line.substr(1, line.find('`', 1) - 1);
            records[composite].size = std::stoul(line.substr(line.find("`, ") + 3));
            continue;
        }
        if (!line.starts_with('|')) {
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() < 2) {
            continue;
        }
        // An offset row of a shared value, e.g. "| 24 | int32 | Direct3D 9 ..." gives "+24 int32
        // Direct3D 9". A type cell such as "4 bytes" gives "reserved 4".
        if (section == "Shared values" && !composite.empty() && IsNumber(cells[0]) && cells.size() == 3) {
            const bool reserved = cells[1].ends_with(" bytes");
            const std::string row = reserved ? "reserved " + cells[1].substr(0, cells[1].find(' '))
                                             : cells[1] + " " + Bare(cells[2]);
            records[composite].rows.push_back("+" + cells[0] + " " + row);
            continue;
        }
        // Header, separator and other rows without a backticked name are skipped.
        if (!cells[0].starts_with('`')) {
            continue;
        }
        // Fixed rows are appended one per "; " segment, while serialized rows replace the whole
        // list.
        Described& described = records[cells[0].substr(1, cells[0].find('`', 1) - 1)];
        if (section.starts_with("Fixed commands") || section.starts_with("Fixed events")) {
            for (const std::string& segment : Split(cells[1], "; ")) {
                described.rows.push_back(FixedRow(segment, textFieldCapacity));
            }
        } else if (section.starts_with("Serialized records")) {
            described.rows = SequenceRows(cells[1]);
        }
        if (cells.size() > 2) {
            // A cell with no trailing digits gives nullopt, which then differs from any declared
            // size.
            described.size = TrailingNumber(cells[2]);
        }
    }
    return records;
}

// Every difference between the document and the declarations, one line each.
std::vector<std::string> Differences(const Records& document, const Records& declared) {
    // Only declared names are checked; document records that the code does not declare are
    // ignored.
    std::vector<std::string> differences;
    for (const auto& [name, record] : declared) {
        const auto found = document.find(name);
        if (found == document.end()) {
            differences.push_back(name + ": no table row in the document");
            continue;
        }
        // Rows are compared up to the longer list, with the shorter side shown as "(nothing)", so
        // an extra or a missing row is reported.
        const std::size_t rows = std::max(record.rows.size(), found->second.rows.size());
        for (std::size_t i = 0; i < rows; ++i) {
            const std::string code = i < record.rows.size() ? record.rows[i] : "(nothing)";
            const std::string doc = i < found->second.rows.size() ? found->second.rows[i] : "(nothing)";
            if (code != doc) {
                differences.push_back(name + ": document says \"" + doc + "\", code declares \"" + code +
                                      "\"");
            }
        }
        // Sizes are compared only when the code declares one, which skips the event layouts.
        if (record.size && record.size != found->second.size) {
            differences.push_back(name + ": document gives size " +
                                  (found->second.size ? std::to_string(*found->second.size) : "none") +
                                  ", code " + std::to_string(*record.size));
        }
    }
    return differences;
}

std::string DocumentText() {
    // A file that cannot be opened gives an empty text, which the first test reports by path.
    std::ifstream file(PELTO_PROTOCOL_DOC);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Works on text so that edited copies of the document can be checked too.
std::vector<std::string> DifferencesIn(const std::string& text) {
    std::istringstream document(text);
    return Differences(ReadDocument(document), Declarations());
}

TEST(ProtocolDocTest, EveryLayoutTableMatchesTheDeclarations) {
    const std::string text = DocumentText();
    ASSERT_FALSE(text.empty()) << "cannot read " << PELTO_PROTOCOL_DOC;
    const std::vector<std::string> differences = DifferencesIn(text);
    for (const std::string& difference : differences) {
        // One failure per difference, so every mismatch is listed rather than only the first.
        ADD_FAILURE() << difference;
    }
}

TEST(ProtocolDocTest, TheDocumentNamesEveryDeclaredRecord) {
    std::istringstream document(DocumentText());
    const Records read = ReadDocument(document);
    for (const auto& [name, record] : Declarations()) {
        EXPECT_TRUE(read.contains(name)) << name;
    }
}

// Each edit is applied on its own to a fresh copy of the document and must produce at least one
// difference. The edits cover a fixed offset, a text-field offset, a shared-value offset, a size
// column, a scalar type and the text-field capacity.
TEST(ProtocolDocTest, AnEditedOffsetOrSizeIsCaught) {
    const std::string text = DocumentText();
    for (const auto& [original, edited] : std::vector<std::pair<std::string, std::string>>{
             {"+40 int32 width", "+41 int32 width"},
             {"+2056 text field second text", "+2048 text field second text"},
             {"| 24 | int32 | Direct3D 9", "| 20 | int32 | Direct3D 9"},
             {"+16 flag accept | 17 |", "+16 flag accept | 16 |"},
             {"uint32 window message", "uint64 window message"},
             {"A *text field* is 2048 bytes", "A *text field* is 2047 bytes"},
         }) {
        const std::size_t at = text.find(original);
        // The original wording must still be in the document; otherwise the edit would change
        // nothing and the check would prove nothing.
        ASSERT_NE(at, std::string::npos) << original;
        std::string changed = text;
        changed.replace(at, original.size(), edited);
        EXPECT_FALSE(DifferencesIn(changed).empty()) << edited;
    }
}

} // namespace
} // namespace Vantrel::Pelto
