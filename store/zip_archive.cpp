/*
 * Reads zip archives through their central directory and writes copies in which chosen members are
 * edited. copy_zip_editing_members joins the two classes: for each member in turn, ArchiveWriter
 * either takes over the packed bytes from ArchiveReader or receives them unpacked, run through the
 * edit and deflated again. Data moves in pieces through sinks, so a member need not fit in memory
 * as a whole. The writer collects a directory entry for each member it adds, and finish must come
 * last, because it writes the directory without which the file is no archive.
 */
#include "store/zip_archive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace tabrix::store {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxArchiveComment = 0xFFFF;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersionForDeflate = 20;
constexpr std::uint16_t kSizesAfterData = 0x0008;  // the local header's sizes are zero, a trailer holds them
// Both the largest value a 32-bit field can take and the marker by which zip64 archives say that
// the real value is elsewhere.
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
// The amount read, inflated or deflated in one step, and the fill at which the writer's buffer
// goes to the file.
constexpr std::size_t kPiece = 64 * 1024;

std::uint16_t get16(std::string_view bytes, std::size_t at) {
  // Zip numbers are little-endian: the bytes 0x34 0x12 give 0x1234. The casts to an unsigned byte
  // stop a char above 0x7F from being sign-extended and spoiling the other half. The caller has to
  // make sure both bytes exist.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}
std::uint32_t get32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(get16(bytes, at)) | static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16;
}
void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

// One member as the central directory describes it.
struct Member {
  std::uint16_t made_by = 0;
  std::uint16_t needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  // The bytes the member takes in the archive, while `size` is its length once unpacked; the two
  // are equal for a stored member.
  std::uint32_t packed_size = 0;
  std::uint32_t size = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t external_attributes = 0;
  std::uint32_t offset = 0;  // of its local header
  std::string name;
  std::string extra;
  std::string comment;
};

using Sink = std::function<void(std::string_view)>;

// Loads the whole directory on construction and reads member data on demand. Each read moves the
// position of the one stream, so an instance serves one thread at a time.
class ArchiveReader {
 public:
  explicit ArchiveReader(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    if (!in_) throw ZipError(std::string("无法打开：") + std::strerror(errno));
    in_.seekg(0, std::ios::end);
    // The bound against which later offsets and lengths taken from the file are checked.
    file_size_ = static_cast<std::uint64_t>(in_.tellg());
    read_directory();
  }

  const std::vector<Member>& members() const { return members_; }

  // The reference points into the reader's own list and lives as long as the reader. Of two
  // members with the same name the first is returned.
  const Member& member(std::string_view name) const {
    const auto found = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.name == name; });
    if (found == members_.end()) throw ZipError("zip 文件中没有 " + std::string(name));
    return *found;
  }

  // The member's bytes as stored in the archive, a piece at a time.
  void read_packed(const Member& member, const Sink& sink) {
    // The local header is needed for the lengths of its own name and extra field, which may differ
    // from those in the directory. The packed size comes from the directory, because the local one
    // may be zero.
    const std::string header = read_at(member.offset, kLocalHeaderSize);
    if (get32(header, 0) != kLocalHeaderSignature) damaged();
    // With the header at offset 0, a 19-byte name and no extra field, the data starts at 30 + 19 =
    // 49. The sum is done in 64 bits so that large offsets do not wrap around.
    std::uint64_t at = std::uint64_t{member.offset} + kLocalHeaderSize + get16(header, 26) + get16(header, 28);
    if (at + member.packed_size > file_size_) damaged();
    for (std::uint64_t left = member.packed_size; left > 0;) {
      const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
      // The bytes live just for this call, so a sink that needs them later has to copy them.
      sink(read_at(at, length));
      at += length;
      left -= length;
    }
  }

  // The member's own bytes, a piece at a time, checked against its size and checksum.
  void read_unpacked(const Member& member, const Sink& sink) {
    std::uint64_t size = 0;
    uLong crc = crc32(0, nullptr, 0);
    // Counts and checksums each piece before handing it on, for stored and deflated members alike.
    const Sink checked = [&](std::string_view piece) {
      size += piece.size();
      crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
      sink(piece);
    };
    if (member.method == kStored) {
      read_packed(member, checked);
    } else if (member.method == kDeflated) {
      inflate_member(member, checked);
    } else {
      throw ZipError("不支持 " + member.name + " 的压缩方式");
    }
    // Comes after the sink has seen all the bytes, so on this exception the caller has to throw
    // away what it received.
    if (size != member.size || crc != member.crc) throw ZipError("无法解压 " + member.name);
  }

 private:
  [[noreturn]] void damaged() const { throw ZipError("不是 zip 文件或已损坏"); }

  // Returns exactly `length` bytes or throws; callers index into the result without checking its
  // size again.
  std::string read_at(std::uint64_t offset, std::size_t length) {
    if (offset + length > file_size_) damaged();
    std::string bytes(length, '\0');
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(bytes.data(), static_cast<std::streamsize>(length));
    if (static_cast<std::size_t>(in_.gcount()) != length) throw ZipError("无法读取");
    return bytes;
  }

  void read_directory() {
    // The end record is the last thing in the file apart from a comment of up to 0xFFFF bytes, so
    // it has to start within this tail. A shorter file is read whole.
    const auto tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size_, kEndRecordSize + kMaxArchiveComment));
    const std::string tail = read_at(file_size_ - tail_size, tail_size);
    std::string signature;
    put32(signature, kEndRecordSignature);
    // Searches from the back for the record nearest the end. The check below also catches a
    // signature too close to the end to have a full record behind it.
    const std::size_t end = tail.rfind(signature);
    if (end == std::string::npos || end + kEndRecordSize > tail.size()) damaged();
    const std::uint16_t count = get16(tail, end + 10);
    const std::uint32_t directory_size = get32(tail, end + 12);
    const std::uint32_t directory_offset = get32(tail, end + 16);
    if (count == 0xFFFF || directory_offset == kMax32) throw ZipError("不支持 zip64 文件");
    const std::string directory = read_at(directory_offset, directory_size);
    std::size_t at = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
      // The size is tested first, so get32 does not read past the directory's end.
      if (at + kCentralHeaderSize > directory.size() || get32(directory, at) != kCentralHeaderSignature) damaged();
      Member m;
      m.made_by = get16(directory, at + 4);
      m.needed = get16(directory, at + 6);
      m.flags = get16(directory, at + 8);
      m.method = get16(directory, at + 10);
      m.time = get16(directory, at + 12);
      m.date = get16(directory, at + 14);
      m.crc = get32(directory, at + 16);
      m.packed_size = get32(directory, at + 20);
      m.size = get32(directory, at + 24);
      const std::size_t name_length = get16(directory, at + 28);
      const std::size_t extra_length = get16(directory, at + 30);
      const std::size_t comment_length = get16(directory, at + 32);
      m.internal_attributes = get16(directory, at + 36);
      m.external_attributes = get32(directory, at + 38);
      m.offset = get32(directory, at + 42);
      at += kCentralHeaderSize;
      // Name, extra field and comment follow the 46 fixed bytes in this order. Their lengths come
      // from the file and are checked before anything is cut out.
      if (at + name_length + extra_length + comment_length > directory.size()) damaged();
      m.name = directory.substr(at, name_length);
      m.extra = directory.substr(at + name_length, extra_length);
      m.comment = directory.substr(at + name_length + extra_length, comment_length);
      at += name_length + extra_length + comment_length;
      if (m.packed_size == kMax32 || m.size == kMax32 || m.offset == kMax32) {
        throw ZipError("不支持 zip64 文件");
      }
      members_.push_back(std::move(m));
    }
  }

  void inflate_member(const Member& member, const Sink& sink) {
    z_stream stream{};
    // Negative window bits mean raw deflate data without zlib's own header and checksum, which is
    // how zip stores it; read_unpacked does the checking instead.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ZipError("无法解压 " + member.name);
    struct End {
      z_stream& stream;
      // Releases zlib's state also when the sink or a failed inflate throws.
      ~End() { inflateEnd(&stream); }
    } end{stream};
    std::string out(kPiece, '\0');
    bool finished = false;
    read_packed(member, [&](std::string_view piece) {
      // Bytes after the end of the deflate stream are ignored.
      if (finished) return;
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      stream.avail_in = static_cast<uInt>(piece.size());
      do {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible. It comes up when the previous round
        // filled the output exactly and nothing was left, so it is no failure.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) throw ZipError("无法解压 " + member.name);
        sink(std::string_view(out.data(), out.size() - stream.avail_out));
        finished = result == Z_STREAM_END;
      } while (!finished && stream.avail_out == 0);
    });
    // The packed data ran out before the stream's end mark.
    if (!finished) throw ZipError("无法解压 " + member.name);
  }

  std::ifstream in_;
  std::uint64_t file_size_ = 0;
  std::vector<Member> members_;
};

// Writes an archive to a file of its own and syncs it to the disk when finished.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (fd_ < 0) fail();
  }
  ~ArchiveWriter() {
    // Does not flush or finish. After an exception a partial file stays on the disk, and removing
    // it is up to the caller, as write_tables does.
    if (fd_ >= 0) ::close(fd_);
  }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // The member as it is: its compressed bytes and checksum, under a local header of its own.
  void copy(ArchiveReader& from, const Member& member) {
    Member copied = member;
    // The sizes go into the local header and no trailer follows the data, so the flag announcing
    // one has to go.
    copied.flags &= static_cast<std::uint16_t>(~kSizesAfterData);
    // Taken before the header is written, since the directory has to point at the header's first
    // byte.
    copied.offset = position();
    write_local_header(copied);
    from.read_packed(member, [&](std::string_view piece) { write(piece); });
    members_.push_back(std::move(copied));
  }

  // A member like `like`, its bytes (handed to the sink `produce` is given) deflated anew.
  void add_deflated(Member member, const std::function<void(const Sink&)>& produce) {
    member.method = kDeflated;
    member.flags &= static_cast<std::uint16_t>(~kSizesAfterData);
    member.needed = std::max(member.needed, kVersionForDeflate);
    member.offset = position();
    // The three fields are written as zeros to hold their place and are filled in once the data
    // has been deflated.
    member.crc = member.packed_size = member.size = 0;  // known once written
    write_local_header(member);

    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw ZipError("无法压缩 " + member.name);
    }
    struct End {
      z_stream& stream;
      ~End() { deflateEnd(&stream); }
    } end{stream};
    std::uint64_t size = 0;
    std::uint64_t packed = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::string out(kPiece, '\0');
    const auto pack = [&](std::string_view piece, int flush) {
      // zlib's pointer type is not const, but deflate only reads its input.
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      stream.avail_in = static_cast<uInt>(piece.size());
      int result = Z_OK;
      do {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) throw ZipError("无法压缩 " + member.name);
        const std::size_t produced = out.size() - stream.avail_out;
        write(std::string_view(out.data(), produced));
        packed += produced;
      } while (stream.avail_out == 0);
      // With Z_FINISH the loop must end at the stream's end; anything else would leave a truncated
      // member.
      if (flush == Z_FINISH && result != Z_STREAM_END) throw ZipError("无法压缩 " + member.name);
    };
    produce([&](std::string_view piece) {
      // An edit may hand over a text of any length, so it is cut into parts that fit zlib's
      // counters.
      for (std::size_t at = 0; at < piece.size(); at += kPiece) {  // zlib counts in 32 bits
        const std::string_view part = piece.substr(at, kPiece);
        size += part.size();
        crc = crc32(crc, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size()));
        pack(part, Z_NO_FLUSH);
      }
    });
    // Input is exhausted, but deflate still holds data back; this call brings out the rest and the
    // end mark.
    pack({}, Z_FINISH);
    if (size > kMax32 || packed > kMax32) throw ZipError("文件超过 4 GB");
    member.crc = static_cast<std::uint32_t>(crc);
    member.packed_size = static_cast<std::uint32_t>(packed);
    member.size = static_cast<std::uint32_t>(size);
    std::string sizes;
    put32(sizes, member.crc);
    put32(sizes, member.packed_size);
    put32(sizes, member.size);
    // The header may still be in the buffer, and pwrite can only patch what has reached the file.
    flush_buffer();
    // The checksum and sizes start after the signature (4 bytes) and five 2-byte fields: 4 + 10 =
    // 14. pwrite leaves the file position alone, so the next write still appends.
    if (::pwrite(fd_, sizes.data(), sizes.size(), static_cast<off_t>(member.offset) + 14) != static_cast<ssize_t>(sizes.size())) {
      fail();
    }
    members_.push_back(std::move(member));
  }

  // The central directory and the end record; then the file is on the disk.
  void finish() {
    const std::uint32_t directory_offset = position();
    for (const Member& m : members_) {
      std::string header;
      put32(header, kCentralHeaderSignature);
      put16(header, m.made_by);
      // With the shared 24 bytes the header comes to 4 + 2 + 24 + 16 = 46, the fixed size the
      // reader expects. The order of the calls is the file format.
      put_shared_fields(header, m);
      put16(header, static_cast<std::uint16_t>(m.extra.size()));
      put16(header, static_cast<std::uint16_t>(m.comment.size()));
      put16(header, 0);  // disk
      put16(header, m.internal_attributes);
      put32(header, m.external_attributes);
      put32(header, m.offset);
      write(header + m.name + m.extra + m.comment);
    }
    // position() also counts what is still in the buffer, so this is right without a flush.
    const std::uint32_t directory_size = position() - directory_offset;
    std::string record;
    put32(record, kEndRecordSignature);
    put16(record, 0);  // this disk
    put16(record, 0);  // the directory's disk
    // Entries on this disk, then entries in total; the same for an archive in one part. The
    // members copied come from a reader that refuses a count of 0xFFFF, so the number fits 16
    // bits.
    put16(record, static_cast<std::uint16_t>(members_.size()));
    put16(record, static_cast<std::uint16_t>(members_.size()));
    put32(record, directory_size);
    put32(record, directory_offset);
    put16(record, 0);  // comment
    write(record);
    flush_buffer();
    // Done before the caller renames the file into place, so that the final name does not come to
    // stand for data that never reached the disk.
    if (::fsync(fd_) != 0) fail();
    const int fd = fd_;
    // Given up before closing, so the destructor does not close the same number again if close
    // reports an error.
    fd_ = -1;
    if (::close(fd) != 0) fail();
  }

 private:
  // Reads errno, so it has to be called before anything else can change it.
  [[noreturn]] void fail() const { throw ZipError(std::string("无法写入：") + std::strerror(errno)); }

  // The archive's length so far, buffered bytes included: 65536 written and 100 waiting give
  // 65636. Throws once an offset no longer fits the 32-bit fields.
  std::uint32_t position() const {
    const std::uint64_t at = written_ + buffer_.size();
    if (at > kMax32) throw ZipError("文件超过 4 GB");
    return static_cast<std::uint32_t>(at);
  }

  // From the version needed to the name's length: the same in a local and a central header.
  static void put_shared_fields(std::string& header, const Member& m) {
    put16(header, m.needed);
    put16(header, m.flags);
    put16(header, m.method);
    put16(header, m.time);
    put16(header, m.date);
    put32(header, m.crc);
    put32(header, m.packed_size);
    put32(header, m.size);
    put16(header, static_cast<std::uint16_t>(m.name.size()));
  }

  void write_local_header(const Member& m) {
    std::string header;
    put32(header, kLocalHeaderSignature);
    put_shared_fields(header, m);  // the checksum and sizes at 14, patched after a deflated member
    // The member's extra field is kept in the central directory alone. Readers take this length
    // from the local header, so the data is still found.
    put16(header, 0);  // no extra field
    write(header + m.name);
  }

  void write(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= kPiece) flush_buffer();
  }

  void flush_buffer() {
    // write may take fewer bytes than offered, so the loop goes on from where it stopped; an
    // interruption by a signal is simply tried again.
    for (std::size_t at = 0; at < buffer_.size();) {
      const ssize_t written = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) fail();
      at += static_cast<std::size_t>(written);
    }
    // Updated together with clearing the buffer, so that position() gives the same result before
    // and after a flush.
    written_ += buffer_.size();
    buffer_.clear();
  }

  int fd_;
  std::uint64_t written_ = 0;
  std::string buffer_;
  std::vector<Member> members_;
};

}  // namespace

// Holds the whole member in memory. Size and checksum are verified before the text is returned.
std::string read_zip_member(const std::filesystem::path& zip, std::string_view name) {
  ArchiveReader reader(zip);
  std::string bytes;
  reader.read_unpacked(reader.member(name), [&](std::string_view piece) { bytes += piece; });
  return bytes;
}

void copy_zip_editing_members(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::map<std::string, ZipMemberEdit>& edits) {
  ArchiveReader reader(from);
  // Has to come before the writer is made, because its constructor already creates or empties
  // `to`.
  for (const auto& edited : edits) reader.member(edited.first);  // one missing: nothing is written
  ArchiveWriter writer(to);
  for (const Member& member : reader.members()) {
    const auto edited = edits.find(member.name);
    if (edited == edits.end()) {
      // Members without an edit keep their packed bytes and are not unpacked or checked.
      writer.copy(reader, member);
      continue;
    }
    const ZipMemberEdit& edit = edited->second;
    writer.add_deflated(member, [&](const Sink& write) {
      std::string out;
      reader.read_unpacked(member, [&](std::string_view piece) {
        edit(piece, false, out);
        write(out);
        // An edit appends to `out`, so what has been written must be cleared or it would go out
        // twice.
        out.clear();
      });
      // Lets the edit bring out what it held back and check that it is complete. By now
      // read_unpacked has verified the member's size and checksum.
      edit({}, true, out);
      write(out);
    });
  }
  writer.finish();
}

void copy_zip_editing_member(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::string_view name, const ZipMemberEdit& edit) {
  copy_zip_editing_members(from, to, {{std::string(name), edit}});
}

}  // namespace tabrix::store
