#pragma once

#include <string>

namespace velmora {

// The freedesktop.org Trash, which serves as the recycle bin: a trashed file
// or folder goes to "files/" of a trash folder, with a ".trashinfo" record
// of its original path and deletion date in "info/", so that file managers
// can list and restore it. The home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) takes what lies on its own file system; other file
// systems use their top folder's ".Trash/<uid>" or ".Trash-<uid>".

// Moves the entry at the absolute path (no trailing '/') to the trash. False
// when there is nothing to move or no usable trash on its file system; the
// entry then stays where it is (it is never deleted outright).
bool MoveToFreedesktopTrash(const std::string& absolutePath);

// The trash folder that takes entries of the path's file system ("" when
// there is none); `isHomeTrash` tells which kind it is.
std::string TrashFolderFor(const std::string& absolutePath, bool& isHomeTrash);

}  // namespace velmora
