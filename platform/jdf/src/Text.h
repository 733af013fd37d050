// The escaping of the written document, beside the text conversions of jdf/Text.h. Private to
// the JDF document layer.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "jdf/Text.h"

namespace JDF {
namespace detail {

// The escapes of the ASCII characters, by character: empty for a character written as it is.
using Escapes = std::array<std::string_view, 0x80>;

// Told of a text as it grows, a megabyte at a time.
class TextObserver {
public:
    virtual void grew(std::string const& text) = 0;

protected:
    ~TextObserver() = default;
};

// Text written in many short pieces: the pieces are stored into a block of its own, which is
// appended to the string whenever it is full and at flush. A store into the block costs less
// than an append to the string. What is not flushed is not in the string.
class TextSink {
public:
    explicit TextSink(std::string& out, TextObserver* observer = nullptr)
        : out_(out), observer_(observer)
    {
    }
    TextSink(TextSink const&) = delete;
    TextSink& operator=(TextSink const&) = delete;

    void put(char c)
    {
        if (at_ == end()) flush();
        *at_++ = c;
    }
    void put(std::string_view text)
    {
        if (text.size() > static_cast<std::size_t>(end() - at_)) {
            flush();
            if (text.size() > sizeof block_) {
                out_.append(text);
                return;
            }
        }
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    // UTF-16 text as UTF-8 (unpaired surrogates as U+FFFD), with the escapes of ASCII
    // characters.
    void putUtf8(XMLCh const* text, Escapes const& escapes);

    // The length of the text written so far, and a return to such a length (what was written
    // after it is dropped).
    std::size_t length() const { return out_.size() + static_cast<std::size_t>(at_ - block_); }
    void rewind(std::size_t length)
    {
        if (length >= out_.size()) {
            at_ = block_ + (length - out_.size());
        } else {
            out_.resize(length);
            at_ = block_;
        }
    }

    // Appends what the block holds to the string.
    void flush()
    {
        out_.append(block_, static_cast<std::size_t>(at_ - block_));
        at_ = block_;
        if (observer_ != nullptr && out_.size() >= observeAt_) {
            observer_->grew(out_);
            observeAt_ = out_.size() + kObserveEvery;
        }
    }

private:
    static constexpr std::size_t kObserveEvery = std::size_t{1} << 20;
    char* end() { return block_ + sizeof block_; }

    std::string& out_;
    TextObserver* observer_;
    std::size_t observeAt_ = 0;
    char block_[4096];
    char* at_ = block_;
};

// No escapes; the escapes of an attribute value in double quotes (&, <, >, " and tab, line feed
// and carriage return as character references, so that they read back as they are); those of
// character data (&, <, > and carriage return).
extern Escapes const kNoEscapes;
extern Escapes const kAttributeEscapes;
extern Escapes const kTextEscapes;

}  // namespace detail
}  // namespace JDF
