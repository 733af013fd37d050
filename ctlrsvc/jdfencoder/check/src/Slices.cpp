#include "Slices.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <xercesc/util/BinInputStream.hpp>

#include "jdf/Read.h"
#include "jdf/Text.h"
#include "jdfcheck/Check.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

namespace xml = XERCES_CPP_NAMESPACE;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool startsWith(std::string_view text, std::size_t at, std::string_view part)
{
    return at <= text.size() && text.substr(at, part.size()) == part;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

using JDF::localPart;

bool isRootPool(std::string_view name)
{
    std::string_view const local = localPart(name);
    return local == "ResourcePool" || local == "ResourceLinkPool";
}

// Whether the bytes are UTF-8 for the parser: a UTF-8 mark or none, and an XML declaration
// that declares UTF-8 or no encoding.
bool isUtf8(std::string_view document)
{
    std::size_t const start = startsWith(document, 0, kUtf8Mark) ? kUtf8Mark.size() : 0;
    if (!startsWith(document, start, "<?xml")) return startsWith(document, start, "<");
    std::string_view const declaration =
        document.substr(start, document.find("?>", start) - start);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return true;
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos) return false;
    std::string value(declaration.substr(at + 1, 5));
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "utf-8" && declaration.size() > at + 6 &&
           declaration[at + 6] == declaration[at];
}

// The tags of a document in order, past comments, processing instructions and character data.
class TagReader {
public:
    enum class Kind { Start, End, Empty, Done, Unusual };
    struct Tag {
        Kind kind;
        std::size_t begin;
        std::size_t end;  // one past its '>'
        std::string_view name;
    };

    explicit TagReader(std::string_view document) : text_(document) {}

    Tag next()
    {
        for (;;) {
            std::size_t const at = text_.find('<', position_);
            if (at == std::string_view::npos) return {Kind::Done, at, at, {}};
            if (skip(at, "<!--", "-->") || skip(at, "<?", "?>") || skip(at, "<![CDATA[", "]]>"))
                continue;
            if (startsWith(text_, at, "<!") || position_ == std::string_view::npos)
                return {Kind::Unusual, at, at, {}};
            bool const closing = startsWith(text_, at, "</");
            std::size_t const nameBegin = at + (closing ? 2 : 1);
            std::size_t nameEnd = nameBegin;
            while (nameEnd < text_.size() && !isBlank(text_[nameEnd]) && text_[nameEnd] != '/' &&
                   text_[nameEnd] != '>')
                ++nameEnd;
            std::size_t const close = tagEnd(nameEnd);
            if (nameEnd == nameBegin || close == std::string_view::npos)
                return {Kind::Unusual, at, at, {}};
            position_ = close + 1;
            Kind const kind = closing                   ? Kind::End
                              : text_[close - 1] == '/' ? Kind::Empty
                                                        : Kind::Start;
            return {kind, at, position_, text_.substr(nameBegin, nameEnd - nameBegin)};
        }
    }

private:
    // Moves past a construct that holds no tags; false when the text at at is not one.
    bool skip(std::size_t at, std::string_view open, std::string_view close)
    {
        if (!startsWith(text_, at, open)) return false;
        std::size_t const end = text_.find(close, at + open.size());
        position_ = end == std::string_view::npos ? end : end + close.size();
        return position_ != std::string_view::npos;
    }

    // The '>' that ends a tag, past quoted attribute values.
    std::size_t tagEnd(std::size_t from) const
    {
        char quote = 0;
        for (std::size_t i = from; i < text_.size(); ++i) {
            char const c = text_[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            } else if (c == '<') {
                return std::string_view::npos;
            }
        }
        return std::string_view::npos;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

// The children of the root node's pools and the number of those pools, children or none;
// false when the document is not laid out as a tag reader can tell (the parser then reads it
// whole and says what is wrong).
bool findPoolChildren(std::string_view document, std::vector<PoolChild>& children,
                      std::size_t& pools)
{
    TagReader reader(document);
    std::vector<std::string_view> open;
    pools = 0;
    bool inPool = false;
    for (;;) {
        TagReader::Tag const tag = reader.next();
        switch (tag.kind) {
            case TagReader::Kind::Done: return pools > 0 && open.empty();
            case TagReader::Kind::Unusual: return false;
            case TagReader::Kind::End:
                if (open.empty() || open.back() != tag.name) return false;
                open.pop_back();
                if (open.size() == 2 && inPool) children.back().end = tag.end;
                if (open.size() == 1) inPool = false;
                if (open.empty() && reader.next().kind != TagReader::Kind::Done) return false;
                break;
            case TagReader::Kind::Start:
            case TagReader::Kind::Empty:
                if (open.empty() && localPart(tag.name) != "JDF") return false;
                if (open.size() == 1 && isRootPool(tag.name)) {
                    inPool = tag.kind == TagReader::Kind::Start;
                    ++pools;
                }
                if (open.size() == 2 && inPool) {
                    children.push_back({tag.begin, tag.end,
                                        JDF::toUtf16(std::string(tag.name)), pools - 1});
                }
                if (tag.kind == TagReader::Kind::Start) open.push_back(tag.name);
                if (open.size() > JDF::ReadLimits().maxDepth) return false;
                break;
        }
    }
}

class SliceStream : public xml::BinInputStream {
public:
    SliceStream(std::string_view document, Slice const& slice)
        : document_(document), blanked_(slice.blanked)
    {
    }

    XMLFilePos curPos() const override { return handedOut_; }
    XMLCh const* getContentType() const override { return nullptr; }

    // The document's bytes, those of blanked ranges as blank lines: their line ends stay, and
    // on the range's last line each character becomes one blank per UTF-16 unit, so that what
    // follows the range on that line keeps its line and column. The other lines' blanks, and
    // those of a last line that nothing but spaces follows, are left out: they are most of a
    // slice, and the parser would read them all.
    XMLSize_t readBytes(XMLByte* const out, XMLSize_t const wanted) override
    {
        XMLSize_t n = 0;
        while (n < wanted && position_ < document_.size()) {
            while (range_ < blanked_.size() && blanked_[range_].second <= position_) {
                ++range_;
                lastLine_ = std::string_view::npos;
            }
            bool const blank = range_ < blanked_.size() && blanked_[range_].first <= position_;
            if (!blank) {
                std::size_t const stop =
                    range_ < blanked_.size() ? blanked_[range_].first : document_.size();
                if (!keepApart(out, n, wanted)) break;
                std::size_t const count = std::min<std::size_t>(stop - position_, wanted - n);
                std::memcpy(out + n, document_.data() + position_, count);
                n += count;
                position_ += count;
                continue;
            }
            if (lastLine_ == std::string_view::npos) lastLine_ = blanksFrom(blanked_[range_]);
            if (position_ < lastLine_) {
                // Only the line ends.
                std::size_t const end = nextLineEnd(position_, lastLine_);
                position_ = end;
                if (end < lastLine_) {
                    if (!keepApart(out, n, wanted)) break;
                    out[n++] = static_cast<XMLByte>(document_[position_++]);
                }
                continue;
            }
            auto const c = static_cast<unsigned char>(document_[position_]);
            if (c >= 0xF0) {
                if (n + 2 > wanted) break;
                out[n++] = ' ';
                out[n++] = ' ';
            } else if (isLineEnd(static_cast<char>(c))) {
                out[n++] = c;
            } else if (c < 0x80 || c >= 0xC0) {
                out[n++] = ' ';
            }
            ++position_;
        }
        handedOut_ += n;
        if (n > 0) lastHandedOut_ = out[n - 1];
        return n;
    }

private:
    static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

    // Before the byte at position_ is handed out: a line feed that would follow a carriage
    // return which the document does not pair with it (the text between them left out) gets a
    // blank before it, as the parser would read the two as one line end. That blank stands on
    // a line that nothing of the slice's own follows. False when out has no room for it.
    bool keepApart(XMLByte* const out, XMLSize_t& n, XMLSize_t const wanted)
    {
        XMLByte const previous = n > 0 ? out[n - 1] : lastHandedOut_;
        bool const apart = document_[position_] == '\n' && previous == '\r' &&
                           (position_ == 0 || document_[position_ - 1] != '\r');
        if (!apart) return true;
        if (n + 2 > wanted) return false;
        out[n++] = ' ';
        return true;
    }

    // Where the blanks of a range start: at its end when nothing but spaces follows it on its
    // line, else where its last line starts (past its last line end, or at its start).
    std::size_t blanksFrom(std::pair<std::size_t, std::size_t> const& range) const
    {
        std::size_t const after = document_.find_first_not_of(" \t", range.second);
        if (after == std::string_view::npos || isLineEnd(document_[after])) return range.second;
        for (std::size_t at = range.second; at > range.first; --at) {
            if (isLineEnd(document_[at - 1])) return at;
        }
        return range.first;
    }

    // The first line end from from on, else to.
    std::size_t nextLineEnd(std::size_t from, std::size_t to) const
    {
        char const* const start = document_.data() + from;
        auto const* const lf = static_cast<char const*>(std::memchr(start, '\n', to - from));
        std::size_t const span = lf == nullptr ? to - from : static_cast<std::size_t>(lf - start);
        auto const* const cr = static_cast<char const*>(std::memchr(start, '\r', span));
        return from + (cr != nullptr ? static_cast<std::size_t>(cr - start) : span);
    }

    std::string_view document_;
    std::vector<std::pair<std::size_t, std::size_t>> const& blanked_;
    std::size_t position_ = 0;
    std::size_t range_ = 0;
    std::size_t lastLine_ = std::string_view::npos;  // of the range at range_, once known
    XMLFilePos handedOut_ = 0;
    XMLByte lastHandedOut_ = 0;  // the last byte of the last call's bytes
};

}  // namespace

std::vector<Slice> slicesOf(std::string_view document, std::size_t minimumBytes,
                            std::size_t maximumSlices)
{
    std::vector<PoolChild> children;
    std::size_t pools = 0;
    if (document.size() / 2 < minimumBytes || !isUtf8(document) ||
        !findPoolChildren(document, children, pools))
        return {};
    std::size_t total = 0;
    for (PoolChild const& child : children) total += child.end - child.begin;
    std::size_t const count =
        std::min(maximumSlices, total / std::max<std::size_t>(minimumBytes, 1));
    if (count < 2) return {};

    // Slice s owns the children from first[s]; the groups are of about total / count bytes.
    std::vector<std::size_t> first{0};
    std::size_t done = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (done * count >= total * first.size() && first.size() < count && i > first.back())
            first.push_back(i);
        done += children[i].end - children[i].begin;
    }
    first.push_back(children.size());

    std::vector<Slice> slices(first.size() - 1);
    std::vector<NameCounts> totals(pools);
    for (PoolChild const& child : children) ++totals[child.pool][child.name];
    std::vector<NameCounts> before(pools);
    for (std::size_t s = 0; s < slices.size(); ++s) {
        slices[s].counts.before = before;
        slices[s].counts.total = totals;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i >= first[s] && i < first[s + 1]) {
                ++before[children[i].pool][children[i].name];
            } else {
                slices[s].blanked.emplace_back(children[i].begin, children[i].end);
            }
        }
    }
    return slices;
}

SliceSource::SliceSource(std::string_view document, Slice const& slice)
    : xml::InputSource(u"document"), document_(document), slice_(slice)
{
}

xml::BinInputStream* SliceSource::makeStream() const
{
    return new SliceStream(document_, slice_);
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
