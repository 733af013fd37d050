#include "Slices.h"

#include <algorithm>
#include <cstring>

#include <xercesc/util/BinInputStream.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {
namespace dom {

namespace xml = XERCES_CPP_NAMESPACE;

namespace {

struct Tag {
    enum class Kind { Start, End, Empty };
    Kind kind = Kind::Start;
    std::size_t begin = 0;  // its '<'
    std::size_t end = 0;    // after its '>'
    std::string_view name;
};

enum class Next { Tag, End, Lost };

// A set of characters that a scan stops at.
struct Stops {
    bool at[256] = {};
    constexpr explicit Stops(std::string_view chars)
    {
        for (char c : chars) at[static_cast<unsigned char>(c)] = true;
    }
};
constexpr Stops kNameEnd(" \t\r\n/>");
constexpr Stops kValueOrEnd("\"'>");

// The first character of text from pos on that is one of stops; npos when none is.
std::size_t findAny(std::string_view text, std::size_t pos, Stops const& stops)
{
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (stops.at[static_cast<unsigned char>(text[i])]) return i;
    }
    return std::string_view::npos;
}

// The next tag from pos on, past comments, CDATA sections and processing instructions; Lost for
// markup that the scan does not follow (a document type declaration, a tag without its end).
Next nextTag(std::string_view text, std::size_t& pos, Tag& tag)
{
    auto skipPast = [&](std::size_t from, char const* close) {
        std::size_t const at = text.find(close, from);
        if (at == std::string_view::npos) return false;
        pos = at + std::strlen(close);
        return true;
    };
    for (;;) {
        std::size_t const at = text.find('<', pos);
        if (at == std::string_view::npos) return Next::End;
        std::string_view const rest = text.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            if (!skipPast(at + 4, "-->")) return Next::Lost;
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            if (!skipPast(at + 9, "]]>")) return Next::Lost;
        } else if (rest.substr(0, 2) == "<?") {
            if (!skipPast(at + 2, "?>")) return Next::Lost;
        } else if (rest.substr(0, 2) == "<!") {
            return Next::Lost;
        } else {
            bool const closing = rest.substr(0, 2) == "</";
            std::size_t const nameBegin = at + (closing ? 2 : 1);
            std::size_t i = findAny(text, nameBegin, kNameEnd);
            if (i == std::string_view::npos) return Next::Lost;
            tag.name = text.substr(nameBegin, i - nameBegin);
            // Quoted values may hold '>' and '/'.
            for (;;) {
                i = findAny(text, i, kValueOrEnd);
                if (i == std::string_view::npos) return Next::Lost;
                if (text[i] == '>') break;
                i = text.find(text[i], i + 1);
                if (i == std::string_view::npos) return Next::Lost;
                ++i;
            }
            tag.begin = at;
            tag.end = i + 1;
            tag.kind = closing ? Tag::Kind::End : text[i - 1] == '/' ? Tag::Kind::Empty : Tag::Kind::Start;
            pos = tag.end;
            return Next::Tag;
        }
    }
}

// Where the root and its ResourcePool lie, and the places between the pool's children.
struct Layout {
    std::string_view rootName;
    std::size_t rootTagEnd = 0;
    Tag poolStart;
    Tag poolEnd;
    std::size_t poolOrdinal = 0;
    std::vector<std::size_t> between;  // after children of the pool, at least `step` bytes apart
};

bool isPool(std::string_view name)
{
    std::size_t const colon = name.find(':');
    return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "ResourcePool";
}

// The layout of text; of the places between the pool's children those at least step bytes after
// the one before (so that a pool of millions of small children gives few).
bool layoutOf(std::string_view text, std::size_t step, Layout& layout)
{
    auto addPlace = [&](std::size_t at) {
        std::size_t const previous = layout.between.empty() ? layout.poolStart.end : layout.between.back();
        if (at - previous >= step) layout.between.push_back(at);
    };
    std::size_t pos = 0;
    std::size_t depth = 0;  // of the elements open
    std::size_t children = 0;  // of the root so far
    bool inPool = false;
    Tag tag;
    for (;;) {
        if (nextTag(text, pos, tag) != Next::Tag) return false;
        if (tag.kind == Tag::Kind::End) {
            if (depth == 0) return false;
            --depth;
            if (inPool && depth == 1) {
                layout.poolEnd = tag;
                return true;
            }
            if (inPool && depth == 2) addPlace(tag.end);
            continue;
        }
        if (depth == 0) {
            if (tag.kind == Tag::Kind::Empty) return false;
            layout.rootName = tag.name;
            layout.rootTagEnd = tag.end;
        } else if (depth == 1 && !inPool && tag.kind == Tag::Kind::Start && isPool(tag.name)) {
            inPool = true;
            layout.poolStart = tag;
            layout.poolOrdinal = children;
        } else if (inPool && depth == 2 && tag.kind == Tag::Kind::Empty) {
            addPlace(tag.end);
        }
        if (depth == 1) ++children;
        if (tag.kind == Tag::Kind::Start) ++depth;
    }
}

class SliceStream : public xml::BinInputStream {
public:
    explicit SliceStream(Slice const& slice) : slice_(slice) {}

    XMLFilePos curPos() const override { return handedOut_; }
    XMLCh const* getContentType() const override { return nullptr; }

    XMLSize_t readBytes(XMLByte* const out, XMLSize_t const wanted) override
    {
        XMLSize_t n = 0;
        while (n < wanted && piece_ <= slice_.pieces.size()) {
            std::string_view const piece =
                piece_ < slice_.pieces.size() ? slice_.pieces[piece_] : std::string_view(slice_.rootEnd);
            std::size_t const count = std::min<std::size_t>(piece.size() - offset_, wanted - n);
            std::memcpy(out + n, piece.data() + offset_, count);
            n += count;
            offset_ += count;
            if (offset_ == piece.size()) {
                ++piece_;
                offset_ = 0;
            }
        }
        handedOut_ += n;
        return n;
    }

private:
    Slice const& slice_;
    std::size_t piece_ = 0;   // the piece being read; pieces.size(): the root's end tag
    std::size_t offset_ = 0;  // within it
    XMLFilePos handedOut_ = 0;
};

}  // namespace

std::vector<Slice> slicesOf(std::string_view text, std::size_t minimumBytes, std::size_t maximumSlices)
{
    Layout layout;
    // Cuts within a 64th of a slice of the even shares are close enough.
    if (minimumBytes == 0 || maximumSlices < 2 || !layoutOf(text, minimumBytes / 64, layout)) return {};
    std::size_t const first = layout.poolStart.end;
    std::size_t const bytes = layout.poolEnd.begin - first;
    std::size_t const count = std::min(maximumSlices, bytes / minimumBytes);
    if (count < 2) return {};
    // The cuts: of the places between children, the nearest to an even share of what is left;
    // the first slice's share holds what follows the pool too (the ResourceLinkPool).
    std::size_t const after = text.size() - layout.poolEnd.begin;
    std::vector<std::size_t> cuts = {first};
    for (std::size_t k = 1; k < count; ++k) {
        std::size_t const left = layout.poolEnd.begin - cuts.back() + (k == 1 ? after : 0);
        std::size_t const share = left / (count - k + 1);
        std::size_t const target = cuts.back() + (k == 1 ? share - std::min(share, after) : share);
        auto it = std::lower_bound(layout.between.begin(), layout.between.end(), target);
        if (it != layout.between.begin() && (it == layout.between.end() || target - *(it - 1) < *it - target)) --it;
        if (it != layout.between.end() && *it > cuts.back() && *it < layout.poolEnd.begin) cuts.push_back(*it);
    }
    if (cuts.size() < 2) return {};
    cuts.push_back(layout.poolEnd.begin);
    std::vector<Slice> slices(cuts.size() - 1);
    slices[0].pieces = {text.substr(0, cuts[1]), text.substr(layout.poolEnd.begin)};
    slices[0].poolOrdinal = layout.poolOrdinal;
    std::string const rootEnd = "</" + std::string(layout.rootName) + ">";
    for (std::size_t k = 1; k < slices.size(); ++k) {
        Tag const& pool = layout.poolStart;
        Tag const& poolEnd = layout.poolEnd;
        slices[k].pieces = {text.substr(0, layout.rootTagEnd), text.substr(pool.begin, pool.end - pool.begin),
                            text.substr(cuts[k], cuts[k + 1] - cuts[k]),
                            text.substr(poolEnd.begin, poolEnd.end - poolEnd.begin)};
        slices[k].rootEnd = rootEnd;
    }
    return slices;
}

xml::BinInputStream* SliceSource::makeStream() const { return new SliceStream(slice_); }

}  // namespace dom
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
