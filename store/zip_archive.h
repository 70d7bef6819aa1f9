#pragma once
// The little of the zip format a workbook needs: reading one member back, and copying an
// archive with some members rewritten on the way while every other member keeps its compressed
// bytes and checksum. Plain (not zip64) archives of stored or deflated members, as
// libxlsxwriter writes them. Members stream through in pieces, so memory stays small however
// big a member is.
//
//   const std::string styles = store::read_zip_member(path, "xl/styles.xml");
//   store::copy_zip_editing_member(from, to, "xl/worksheets/sheet1.xml",
//                                  [](std::string_view piece, bool last, std::string& out) { out += piece; });
//   store::copy_zip_editing_members(from, to, {{"xl/worksheets/sheet1.xml", edit1}, {"xl/worksheets/sheet2.xml", edit2}});
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tabrix::store {

class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The member's uncompressed bytes; throws ZipError when the archive is damaged or the member
// is missing.
std::string read_zip_member(const std::filesystem::path& zip, std::string_view name);

// Takes the member's bytes a piece at a time and appends what replaces them to `out`; called a
// last time with `last` set (and an empty piece) to flush what it held back.
using ZipMemberEdit = std::function<void(std::string_view piece, bool last, std::string& out)>;

// Writes `to` as a copy of `from` in one pass, each member named in `edits` passed through its
// edit and deflated anew. Throws ZipError (or what an edit throws); `to` may then hold a partial
// file. A named member missing from `from`: nothing is written.
void copy_zip_editing_members(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::map<std::string, ZipMemberEdit>& edits);
void copy_zip_editing_member(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::string_view name, const ZipMemberEdit& edit);

}  // namespace tabrix::store
