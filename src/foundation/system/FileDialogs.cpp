/*
 * Runs the folder, open and save dialogs through replaceable functions. Each dialog first tries
 * its own toolkit hook, then the system function, and answers with an empty result when neither is
 * there. For the system file dialogs the filters are packed into one null-separated text, and the
 * buffer that comes back is turned into paths. Saving also completes the extension and asks before
 * an existing file is overwritten. The installed functions are shared by the whole process and
 * looked up anew on each dialog call.
 */
#include "foundation/system/FileDialogs.h"

#include <atomic>

#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/system/Seam.h"

namespace velmora {

namespace {

TSeam<TFileDialogHooks> sToolkitDialogs("file dialogs");
std::atomic<bool> sToolkitDialogsEnabled{true};

// The two system functions are replaced as a pair. Either may be null, which leaves that kind of
// dialog without a system version.
struct TSystemDialogs {
  TSystemFileDialog mpFile = nullptr;
  TSystemFolderDialog mpFolder = nullptr;
  bool operator==(const TSystemDialogs& other) const = default;
};
TSeam<TSystemDialogs> sSystemDialogs("system file dialogs");

std::u16string Units(const TString& text) { return std::u16string(text.Chars(), size_t(text.Length())); }

// One entry shown with the filter itself as its description.
void AppendFilterEntry(std::u16string& filter, const std::u16string& text) {
  // Description and pattern each end with a null: "*.wav" is stored as "*.wav", null, "*.wav",
  // null.
  filter += text;
  filter += u'\0';
  filter += text;
  filter += u'\0';
}

// Appends one entry per filter and then "*.*", behind whatever entries the caller has already put
// in. With no filters, "*.*" is the only entry added.
std::u16string FinishFilter(std::u16string filter, const TStringList& filters) {
  for (const TString& each : filters) {
    AppendFilterEntry(filter, Units(each));
  }
  AppendFilterEntry(filter, u"*.*");
  // The extra null forms an empty string, which marks the end of the list.
  filter += u'\0';
  return filter;
}

// The filter's extension: the filter without its first '*'.
TString FilterExtension(const TString& filter) {
  // "*.wav" gives ".wav", and a filter of only "*" gives an empty text, which
  // IsAppendableExtension rejects.
  TString extension = filter;
  const int star = extension.FindChar(u'*');
  if (star != -1) {
    extension.RemoveCharAt(star);
  }
  return extension;
}

// An extension that is still a pattern ("*.*" gives ".*") names no file kind
// and is never appended.
bool IsAppendableExtension(const TString& extension) {
  return !extension.IsEmpty() && !extension.ContainsChar(u'*') && !extension.ContainsChar(u'?');
}

// Reading stops at the first null, so anything behind it in the buffer is ignored.
TString FirstText(const std::u16string& buffer) { return TString(buffer.c_str()); }

bool RunSystemFileDialog(TSystemFileDialogRequest& request) {
  const TSystemFileDialog dialog = sSystemDialogs.Get().mpFile;
  // A missing function and one that answers false look the same to the callers: nothing was
  // chosen.
  if (!dialog || !dialog(request)) {
    return false;
  }
  if (request.mFileBuffer.size() > size_t(TSystemFileDialogRequest::kFileBufferChars)) {
    request.mFileBuffer.resize(TSystemFileDialogRequest::kFileBufferChars);
  }
  // An accepted dialog whose buffer starts with a null also counts as no choice, so callers can
  // rely on a first text that is not empty.
  return !request.mFileBuffer.empty() && request.mFileBuffer[0] != 0;
}

// The first filter entry preselected.
TSystemFileDialogRequest Request(TSystemFileDialogKind kind, std::u16string filter, const TDirectory& startFolder,
                                 const TString& title) {
  TSystemFileDialogRequest request;
  request.mKind = kind;
  request.mFilter = std::move(filter);
  // Filter entries are counted from 1, as CompleteSavePath expects.
  request.mFilterIndex = 1;
  request.mTitle = title;
  request.mStartFolder = startFolder;
  return request;
}

}  // namespace

// ---- the table and the switch

void InstallFileDialogHooks(const TFileDialogHooks& hooks) {
  // One function is enough to install the table, because each dialog checks its own entry and
  // falls back to the system when it is null. A table with no functions clears the earlier one.
  if (hooks.mpBrowseForFolder || hooks.mpOpenFile || hooks.mpOpenMultipleFiles ||
      hooks.mpSaveFile) {
    sToolkitDialogs.Set(hooks);
  } else {
    sToolkitDialogs.Clear();
  }
}

TFileDialogHooks InstalledFileDialogHooks() { return sToolkitDialogs.Get(); }

void DisableToolkitFileDialogs() { sToolkitDialogsEnabled.store(false); }

bool ToolkitFileDialogsEnabled() { return sToolkitDialogsEnabled.load(); }

void SetSystemFileDialogs(TSystemFileDialog fileDialog, TSystemFolderDialog folderDialog) {
  // Both entries are overwritten, so passing null for one removes the function set before.
  sSystemDialogs.Set(TSystemDialogs{fileDialog, folderDialog});
}

// ---- filters, paths and selections

std::u16string BuildOpenDialogFilter(const TStringList& filters) {
  std::u16string filter;
  // Several filters get a leading entry that matches them all, such as "*.wav; *.aif". For a
  // single filter it would only repeat the entry that follows. It moves the other entries up by
  // one, which does no harm because the open dialogs do not read the index back.
  if (filters.Count() > 1) {
    std::u16string all;
    for (int i = 0; i < filters.Count(); ++i) {
      all += (i > 0 ? u"; " : u"") + Units(filters[i]);
    }
    AppendFilterEntry(filter, all);
  }
  return FinishFilter(std::move(filter), filters);
}

// There is no combined entry here: CompleteSavePath needs entry n to be filter n and "*.*" to be
// the one after the last.
std::u16string BuildSaveDialogFilter(const TStringList& filters) { return FinishFilter(std::u16string(), filters); }

TString CompleteSavePath(const TString& path, const TStringList& filters, int filterIndex) {
  // This index is the "*.*" entry. With "*.wav" and "*.aif" it is 3: "song.aif" is kept since it
  // matches one of the filters, while "song" becomes "song.wav" from the first.
  if (filterIndex == filters.Count() + 1) {
    if (filters.IsEmpty()) {
      return path;
    }
    for (const TString& filter : filters) {
      const TString extension = FilterExtension(filter);
      if (!extension.IsEmpty() && path.EndsWithNoCase(extension)) {
        return path;
      }
    }
    const TString first = FilterExtension(filters[0]);
    return IsAppendableExtension(first) ? path + first : path;
  }
  // A chosen filter accepts its own extension only: with "*.aif" selected, "song.wav" becomes
  // "song.wav.aif". Case is ignored in the comparison, and an index outside the list leaves the
  // path as it is.
  if (filterIndex >= 1 && filterIndex <= filters.Count()) {
    const TString extension = FilterExtension(filters[filterIndex - 1]);
    if (IsAppendableExtension(extension) && !path.EndsWithNoCase(extension)) {
      return path + extension;
    }
  }
  return path;
}

// The buffer holds null-separated texts and ends at an empty one. A single text is already the
// whole path; with several, the first is the folder and the rest are names within it.
TStringList SplitDialogSelection(const std::u16string& fileBuffer) {
  TStringList texts;
  size_t start = 0;
  while (start < fileBuffer.size() && fileBuffer[start] != 0) {
    size_t end = fileBuffer.find(u'\0', start);
    // Without a closing null, the last text runs to the end of the buffer.
    if (end == std::u16string::npos) {
      end = fileBuffer.size();
    }
    texts.Append(TString(fileBuffer.data() + start, int(end - start)));
    start = end + 1;
  }
  if (texts.Count() <= 1) {
    return texts;
  }
  const TDirectory folder(texts[0]);
  TStringList paths;
  for (int i = 1; i < texts.Count(); ++i) {
    // Nothing is put between folder and name, so this relies on Path() ending with a separator.
    paths.Append(folder.Path() + texts[i]);
  }
  return paths;
}

// ---- the dialogs

TDirectory BrowseForFolder(const TDirectory& startFolder, const TString& title) {
  if (const TBrowseForFolderHook hook = sToolkitDialogs.Get().mpBrowseForFolder) {
    return hook(startFolder, title);
  }
  if (const TSystemFolderDialog dialog = sSystemDialogs.Get().mpFolder) {
    return dialog(startFolder, title);
  }
  return TDirectory();
}

TString OpenFileDialog(const TStringList& filters, const TDirectory& startFolder, const TString& title) {
  if (const TOpenFileHook hook = sToolkitDialogs.Get().mpOpenFile) {
    return hook(filters, startFolder, title);
  }
  TSystemFileDialogRequest request =
      Request(kSystemOpenDialog, BuildOpenDialogFilter(filters), startFolder, title);
  return RunSystemFileDialog(request) ? FirstText(request.mFileBuffer) : TString();
}

TStringList OpenMultipleFilesDialog(const TStringList& filters, const TDirectory& startFolder,
                                    const TString& title) {
  if (const TOpenMultipleFilesHook hook = sToolkitDialogs.Get().mpOpenMultipleFiles) {
    return hook(filters, startFolder, title);
  }
  TSystemFileDialogRequest request =
      Request(kSystemOpenMultipleDialog, BuildOpenDialogFilter(filters), startFolder, title);
  return RunSystemFileDialog(request) ? SplitDialogSelection(request.mFileBuffer) : TStringList();
}

TString SaveFileDialog(const TStringList& filters, const TDirectory& startFolder, const TString& proposedName,
                       const TString& title) {
  // The hook's answer is returned as it is: no extension is added and no overwrite question asked
  // on this way.
  if (const TSaveFileHook hook = sToolkitDialogs.Get().mpSaveFile) {
    return hook(filters, startFolder, proposedName, title);
  }
  TSystemFileDialogRequest request =
      Request(kSystemSaveDialog, BuildSaveDialogFilter(filters), startFolder, title);
  // The buffer carries the proposed name in and the chosen path out. The name is cut one unit
  // short of the buffer size, leaving room for a closing null.
  request.mFileBuffer = Units(MakeValidFileName(proposedName))
                            .substr(0, TSystemFileDialogRequest::kFileBufferChars - 1);
  if (!RunSystemFileDialog(request)) {
    return TString();
  }
  // The extension is completed before the existence test, so that the question is about the final
  // path: for "song" it is "song.wav" that must not be overwritten unasked.
  const TString path = CompleteSavePath(FirstText(request.mFileBuffer), filters, request.mFilterIndex);
  if (!FileExists(path)) {
    return path;
  }
  const int answer = AskYesNoCancel(
      ExpandProductMacros(TString(u"The file already exists.\nWould you like to overwrite it?")),
      ExpandProductMacros(TString(u"Overwrite Existing File?")));
  // Any answer other than 1 gives an empty path, which the caller cannot tell from a cancelled
  // dialog.
  return answer == 1 ? path : TString();
}

}  // namespace velmora
