// Replacing a file's content so that the file holds either its old content or the whole new one,
// never a part: the new bytes go into a temporary file in the same folder, which takes the file's
// name at the end. The bytes may come in chunks, as they are made.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "file_handle.h"
#include "io_error.h"

namespace cfconv::io {

// Makes what is written to the file (or the folder) durable: fsync.
IoResult<> SyncFile(int descriptor);

struct ReplaceOptions {
  // Make the new content durable before it replaces the old: the file is synced before the
  // rename and its folder after it, as editors save the user's work.
  bool sync = false;
  // How a file or a folder is synced: SyncFile, or a test's watch over the calls.
  std::function<IoResult<>(int descriptor)> syncFile = SyncFile;
  // Write into an unnamed temporary file (O_TMPFILE), which a kill of any kind cannot leave
  // behind while it is written; it gets a name right before the rename, with nothing between
  // the two calls. Without it, or on a file system that has no such files, the temporary file is
  // named, and removed on SIGINT, SIGTERM and SIGHUP. A kill that no handler sees (SIGKILL) while
  // a temporary file has its name leaves it; every replace removes such files of killed runs from
  // its folder first (a temporary file is held locked while its run lives).
  bool unnamedTemporary = true;
  // Swap the new file with the old one (RENAME_EXCHANGE) and remove the old after, instead of
  // renaming over it. Readers see the old content or the whole new one either way; but ext4
  // writes a file back at once when it is renamed over another (its guard for programs that
  // never sync), and removing the old content, whose blocks that made real, then costs a run
  // more than making a listing. Swapped, the new file is written back as any file is, so that
  // without sync a crash of the system soon after may leave it short, as with the toolchain's
  // own tools. For files a program makes again at will (the listing), never for a user's own
  // work (a BASIC program), which is renamed over.
  bool exchange = false;
};

// The name of a temporary file in a folder while it has one. The name is removed when its owner
// goes, and by the signal handler when the process is interrupted first.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName() { Remove(); }
  TemporaryName(TemporaryName&& other) noexcept;
  TemporaryName& operator=(TemporaryName&& other) noexcept;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // Makes a new name in the folder by calling make(name) with fresh names until it returns 0 or
  // an errno other than EEXIST, which is then the error. The signals are held while the name is
  // made and registered, so no interruption comes between the two.
  template <typename Make>
  IoResult<> Create(int folder, Make make);

  bool has() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  // The file has taken another name (the rename): nothing to remove any more.
  void Forget();
  // Removes the file of this name, when there is one.
  void Remove();

 private:
  IoResult<> CreateWith(int folder, int (*make)(void* context, const char* name), void* context);
  FileHandle folder_;  // its own hold on the folder, so that it can outlive any other
  int slot_ = -1;  // its entry in the signal handler's table; -1 when the table is full
  std::string name_;
};

template <typename Make>
IoResult<> TemporaryName::Create(int folder, Make make) {
  return CreateWith(
      folder, [](void* context, const char* name) { return (*static_cast<Make*>(context))(name); }, &make);
}

// One replace under way. Dropping it before CommitReplace leaves the old content as it was, and
// no temporary file.
struct PendingReplace {
  FileHandle folder;        // the target's folder
  TemporaryName temporary;  // the new file's name while it has one
  FileHandle file;          // the new content, or the target itself when written in place
  std::string targetName;   // the target's name in its folder
  bool inPlace = false;     // a device or a pipe, which takes the bytes as they come
  bool exchange = false;    // ReplaceOptions::exchange
  std::function<IoResult<>(int descriptor)> sync;  // empty: no sync
  bool active() const { return file.isOpen(); }
};

// The file a path names once its symbolic links are followed, also when the last link dangles:
// a link to a file not made yet gets that file written, and stays a link.
IoResult<std::string> FollowLinks(const std::string& path);

// Starts replacing the file at target (whose links are followed already). existing: the file,
// open, when it exists; the new content keeps its mode, and its owner and group when the process
// may set them.
IoResult<PendingReplace> BeginReplace(const std::string& target, int existing, const ReplaceOptions& options);
// Appends bytes to the new content; on failure the replace is dropped.
IoResult<> WriteReplace(PendingReplace& replace, std::string_view bytes);
// The new content takes the target's place; on failure the old content stays.
IoResult<> CommitReplace(PendingReplace& replace);

}  // namespace cfconv::io
