// The .x file reader of the platform layer.
//
// An .x image (text "xof 03xxtxt 0032" / "0064", binary "bin ", or either
// of them packed: "tzip" / "bzip") is read
// into a tree of data objects. Each object has the name of its template,
// an optional name of its own, its members packed as the template lays them
// out (DWORD 4 bytes, WORD 2, FLOAT 4, DOUBLE 8, CHAR/UCHAR/BYTE 1, STRING a
// char pointer into the object) and its children: nested objects and
// references to named objects, resolved after the whole file is read. The
// standard templates are known beforehand; templates a file declares are
// parsed and used for that file. Objects of an unknown template keep their
// children but no packed data.
//
// The reader is for outside input: every count is checked against what the
// image holds, nesting is bounded, and a damaged image gives a failure with
// a short reason and no tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class XFileData {
public:
    const std::string& GetType() const { return type_; }
    const std::string& GetName() const { return name_; }
    // True when the object is one of the file's templates (so Lock means something).
    bool IsKnown() const { return known_; }
    // A reference ({ Name }) stands for an object elsewhere in the file.
    bool IsReference() const { return target_ != nullptr; }
    // The object itself, or what a reference points at.
    const XFileData* Resolve() const { return target_ ? target_ : this; }

    std::size_t GetChildren() const { return children_.size(); }
    const XFileData* GetChild(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

    // The packed members.
    const std::uint8_t* Lock(std::size_t* size) const
    {
        *size = packed_.size();
        return packed_.data();
    }

private:
    friend class XFileParser;
    std::string type_, name_;
    std::string referenceName_;
    const XFileData* target_ = nullptr;
    bool known_ = false;
    std::vector<std::unique_ptr<XFileData>> children_;
    std::vector<std::uint8_t> packed_;
    std::deque<std::string> strings_;  // what the packed STRING pointers point at
};

// A parsed image: its top-level objects in file order.
class XFileDocument {
public:
    // Reads an image; false with a reason in Error() when it is damaged or
    // not an .x image at all.
    bool Parse(const void* data, std::size_t size);
    const std::string& Error() const { return error_; }
    std::size_t GetCount() const { return top_.size(); }
    const XFileData* Get(std::size_t i) const { return i < top_.size() ? top_[i].get() : nullptr; }

private:
    friend class XFileParser;
    std::vector<std::unique_ptr<XFileData>> top_;
    std::string error_;
};

// Reads packed members in order; every read past the end gives zero and
// clears ok, so a caller checks ok once after a group of reads.
class XCursor {
public:
    explicit XCursor(const XFileData* data)
    {
        std::size_t n = 0;
        p_ = data->Lock(&n);
        end_ = p_ + n;
    }
    std::uint32_t U32();
    std::uint16_t U16();
    float F32();
    const char* Str();
    // Room for count records of size bytes each.
    bool Has(std::uint64_t count, std::uint64_t size) const { return count * size <= std::uint64_t(end_ - p_); }
    bool ok = true;

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// Limits the reader holds every file to.
inline constexpr std::size_t kXMaxDepth = 64;
inline constexpr std::size_t kXMaxNameLength = 1024;
inline constexpr std::size_t kXMaxUnpackedSize = std::size_t(256) << 20;

// Unpacks the body of a compressed image ("tzip" or "bzip": what follows the
// 16-byte header) into out: the text or binary body it was packed from.
// False when the blocks are damaged or do not add up to the size they give.
bool XUnpackMsZip(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

}  // namespace plat
