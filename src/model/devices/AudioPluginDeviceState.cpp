// The plug-in device's stored state: the plug-in's chunk or the parameter
// bag, and the readers of the older binary chunks.
#include <cstring>
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

// A plug-in whose older chunks must wait before they reach it.
constexpr int32_t kSlowPluginIdentifier = 0x73516964;

// Programs with their names and values, as the bag holds them.
struct TPluginPrograms {
  // Both lists run in parallel, one entry per program. WriteBag indexes the values by the position
  // of the name and expects at least parameterCount floats in each; ApplyStateToPlugin copes with
  // fewer names than values.
  std::vector<TString> mNames;
  std::vector<std::vector<float>> mValues;
};

// ---- the bag: header words marker 1, P and N; then per program the name
// length L, L UTF-16 units and N floats, all in the writer's byte order.

template <typename T>
void AppendBagField(std::vector<uint8_t>& bag, T value) {
  const size_t at = bag.size();
  bag.resize(at + sizeof(T));
  // Copying bytes avoids any alignment demand, since a name of odd length leaves the following
  // floats off a four-byte boundary.
  std::memcpy(bag.data() + at, &value, sizeof(T));
}

// One program named "Lead" with two parameters takes 32 bytes: 12 for the header, 4 for the
// length, 8 for the name and 8 for the floats.
std::vector<uint8_t> WriteBag(const TPluginPrograms& programs, int parameterCount) {
  std::vector<uint8_t> bag;
  AppendBagField<int32_t>(bag, 1);
  AppendBagField<int32_t>(bag, int32_t(programs.mNames.size()));
  AppendBagField<int32_t>(bag, parameterCount);
  for (size_t i = 0; i < programs.mNames.size(); ++i) {
    const TString& name = programs.mNames[i];
    AppendBagField<int32_t>(bag, name.Length());
    for (int c = 0; c < name.Length(); ++c) {
      AppendBagField<char16_t>(bag, name.CharAt(c));
    }
    for (int j = 0; j < parameterCount; ++j) {
      AppendBagField<float>(bag, programs.mValues[i][size_t(j)]);
    }
  }
  return bag;
}

// Reads the fields of a bag in order, swapping them when the bag came from
// the other byte order; every read stays inside the bag.
class TBagReader {
 public:
  TBagReader(const uint8_t* data, int size) : mpData(data), mSize(size) {}

  void SetSwapped(bool swapped) { mSwapped = swapped; }
  // Read() makes no check of its own, so callers ask here first. The sum is formed in 64 bits and
  // a negative demand is refused.
  bool Remains(int64_t bytes) const { return bytes >= 0 && mPosition + bytes <= mSize; }

  template <typename T>
  T Read() {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, mpData + mPosition, sizeof(T));
    mPosition += int64_t(sizeof(T));
    if (mSwapped) {
      for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
      }
    }
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

 private:
  const uint8_t* mpData;
  int64_t mSize;
  int64_t mPosition = 0;
  bool mSwapped = false;
};

uint32_t SwappedWord(uint32_t word) { return __builtin_bswap32(word); }

// False, and nothing read, when the counts are negative or demand more
// bytes than the bag holds. An empty bag holds no programs.
bool ReadBag(const TDocumentByteBag& bag, TPluginPrograms& programs) {
  programs = TPluginPrograms();
  if (bag.Size() == 0) {
    return true;
  }
  TBagReader reader(bag.Data(), bag.Size());
  // Three header words of four bytes each.
  if (!reader.Remains(12)) {
    return false;
  }
  const uint32_t marker = reader.Read<uint32_t>();
  // The marker is read before swapping is decided. A 1 written in the other byte order arrives as
  // 0x01000000, which swaps back to 1 and turns swapping on for all later fields; any other marker
  // leaves the fields as they are.
  reader.SetSwapped(marker != 0 && SwappedWord(marker) == 1);
  const int32_t programCount = reader.Read<int32_t>();
  const int32_t parameterCount = reader.Read<int32_t>();
  if (programCount < 0 || parameterCount < 0) {
    return false;
  }
  // Programs are collected apart and handed over at the end, so a bag that breaks off halfway
  // leaves the caller's struct empty instead of partly filled.
  TPluginPrograms read;
  for (int32_t i = 0; i < programCount; ++i) {
    if (!reader.Remains(4)) {
      return false;
    }
    const int32_t length = reader.Read<int32_t>();
    // One check covers the name and all values of the program: a name of 4 units with 2 parameters
    // needs 8 + 8 = 16 bytes. The products are formed in 64 bits because large counts would
    // overflow an int.
    if (!reader.Remains(int64_t(length) * 2 + int64_t(parameterCount) * 4)) {
      return false;
    }
    std::u16string name;
    for (int32_t c = 0; c < length; ++c) {
      name.push_back(reader.Read<char16_t>());
    }
    read.mNames.push_back(TString(name.c_str(), int(name.size())));
    read.mValues.emplace_back();
    for (int32_t j = 0; j < parameterCount; ++j) {
      read.mValues.back().push_back(reader.Read<float>());
    }
  }
  programs = std::move(read);
  return true;
}

int32_t ReadLegacyCount(TFile& file) { return ReadLegacyChunkInt(file); }

// S bytes of a chunk; "Unexpected end of file!" before anything is taken
// when fewer remain.
TByteArray ReadLegacyBytes(TFile& file, int32_t size) {
  // The size is compared with the rest of the file before the array is allocated, so a damaged
  // count does not reserve memory for bytes that are not there.
  if (size < 0 || int64_t(size) > file.BytesLeft()) {
    throw TReadableException(TString(u"Unexpected end of file!"));
  }
  TByteArray bytes(size);
  file.ReadByteArray(bytes.Data(), size);
  return bytes;
}

// Whether the tag and its zero follow; the file stays where it was when not.
bool ReadLegacyTag(TFile& file, const char* tag) {
  const int64_t position = file.Position();
  // The terminating zero belongs to the tag, so "ChunkedVst02" takes 13 bytes.
  const int64_t length = int64_t(std::strlen(tag)) + 1;
  // Filled with a value other than zero, so that bytes a short read leaves untouched cannot pass
  // for the terminator.
  std::vector<char> read(size_t(length), '\1');
  int64_t count = length;
  if (file.Read(read.data(), count) && count == length &&
      std::memcmp(read.data(), tag, size_t(length)) == 0) {
    return true;
  }
  // Going back lets the caller try the next tag, or the untagged layout, on the same bytes.
  file.Seek(position);
  return false;
}

}  // namespace

// ---- taking the state from the plug-in

void TAudioPluginDevice::StoreStateFromPlugin() {
  // Without a running plug-in the stored state stays as it is, so saving a document whose plug-in
  // is missing keeps the settings it was loaded with.
  if (!mpPlugin || !mpPlugin->IsInstantiated()) {
    return;
  }
  // Copying the plug-in's state into the document is not an edit and must not become an undo step.
  TSuspendUndoScope noUndo(DocumentRoot());
  TAudioPlugin& plugin = *mpPlugin;
  mActiveProgram = plugin.CurrentProgram();
  if (plugin.UsesChunks()) {
    const TByteArray chunk = plugin.GetChunk();
    mpParameterChunk->SetData(chunk.Data(), chunk.Size());
    // The older value lists have to go: ApplyStateToPlugin looks at them before it considers a
    // chunk, so leftovers would win over the data just stored.
    mParameterValues.RemoveAll();
    mProgramNames.RemoveAll();
    mParameterChunkType.SetEnumValue(kChunk);
    return;
  }
  // Reading every program means switching through them. The device stops observing the plug-in and
  // is suspended meanwhile, so these switches are not taken for changes by the user.
  ObservePlugin(false);
  const bool wasActive = IsActive();
  SetIsActive(false);
  WaitForSuspend();
  const int current = mActiveProgram.Value();
  const int pluginPrograms = plugin.NumPrograms();
  // A plug-in that reports no programs is still stored as one; the loop then reads it without
  // switching.
  const int programCount = std::max(pluginPrograms, 1);
  const int parameterCount = plugin.NumParameters();
  // The current values are taken before the first switch, because changing programs may drop edits
  // made to the current one.
  std::vector<float> live;
  for (int j = 0; j < parameterCount; ++j) {
    live.push_back(plugin.GetParameterValue(j));
  }
  TPluginPrograms programs;
  for (int i = 0; i < programCount; ++i) {
    if (i < pluginPrograms) {
      plugin.ChangeProgram(i, false);
    }
    programs.mNames.push_back(plugin.CurrentProgramName());
    // The current program gets the values saved above; the others are read after switching to
    // them.
    if (i == current) {
      programs.mValues.push_back(live);
    } else {
      programs.mValues.emplace_back();
      for (int j = 0; j < parameterCount; ++j) {
        programs.mValues.back().push_back(plugin.CachedParameterValue(j));
      }
    }
  }
  // Returns to the program that was active and writes its saved values back, undoing what the walk
  // through the programs did to the sound.
  SelectProgramIfValid(current);
  for (int j = 0; j < parameterCount; ++j) {
    plugin.SetParameterAndNotify(j, live[size_t(j)]);
  }
  mParameterChunkType.SetEnumValue(kParameterBag);
  mParameterValues.RemoveAll();
  mProgramNames.RemoveAll();
  const std::vector<uint8_t> bag = WriteBag(programs, parameterCount);
  mpParameterChunk->SetData(bag.data(), int(bag.size()));
  ObservePlugin(true);
  SetIsActive(wasActive);
}

// ---- pushing the state into the plug-in

void TAudioPluginDevice::ApplyStateToPlugin() {
  if (!mpPlugin || !mpPlugin->IsInstantiated()) {
    return;
  }
  TAudioPlugin& plugin = *mpPlugin;
  const bool wasActive = IsActive();
  SetIsActive(false);
  WaitForSuspend();
  // Everything up to EndSetProgram() at the end counts as one program change for the plug-in,
  // whichever branch runs.
  plugin.BeginSetProgram();
  const int pluginPrograms = plugin.NumPrograms();
  const int parameterCount = plugin.NumParameters();
  // Stored single values come first, as lists or as a bag. Next comes the chunk, if the plug-in
  // takes chunks, and last the device's own parameter values.
  if (mParameterValues.Count() > 0 || mParameterChunkType.Value() == kParameterBag) {
    ObservePlugin(false);
    TPluginPrograms programs;
    bool readable = true;
    if (mParameterChunkType.Value() == kParameterBag) {
      readable = ReadBag(*mpParameterChunk, programs);
    } else {
      for (int i = 0; i < mProgramNames.Count(); ++i) {
        programs.mNames.push_back(mProgramNames.Value(i));
      }
      for (int i = 0; i < mParameterValues.Count(); ++i) {
        programs.mValues.emplace_back();
        const TValueList& values = mParameterValues[i];
        for (int j = 0; j < values.Count(); ++j) {
          programs.mValues.back().push_back(values.Value(j));
        }
      }
    }
    // An unreadable bag counts as no programs: nothing is pushed, and the device's parameters then
    // follow what the plug-in holds.
    const int stored = readable ? int(programs.mValues.size()) : 0;
    // A single stored set is meant for the active program, not for the first. With program 5 of 16
    // active, the values go to program 5 and the others stay untouched.
    if (stored == 1 && pluginPrograms > 1) {
      SelectProgramIfValid(mActiveProgram.Value());
      const std::vector<float>& values = programs.mValues[0];
      for (int j = 0; j < int(values.size()) && j < parameterCount; ++j) {
        plugin.SetParameterAndNotify(j, values[size_t(j)]);
      }
    } else if (stored > 0) {
      for (int i = 0; i < stored; ++i) {
        const bool reachable = i < pluginPrograms;
        if (reachable) {
          plugin.ChangeProgram(i, false);
        }
        if (reachable && i < int(programs.mNames.size())) {
          plugin.SetCurrentProgramNameIfChanged(programs.mNames[size_t(i)]);
        }
        // Of three stored programs for a plug-in with two, the third is dropped, as it would
        // overwrite the second. A plug-in with no programs at all cannot be switched, but still
        // receives the values.
        if (!reachable && pluginPrograms > 0) {
          continue;
        }
        const std::vector<float>& values = programs.mValues[size_t(i)];
        for (int j = 0; j < int(values.size()) && j < parameterCount; ++j) {
          plugin.SetParameterAndNotify(j, values[size_t(j)]);
        }
      }
      // The loop leaves the plug-in at the last program it reached, so the stored choice is set
      // again afterwards.
      SelectProgramIfValid(mActiveProgram.Value());
    }
    ObservePlugin(true);
    // Plug-in parameter j is device parameter j + 1, so one fewer than the device's count is
    // available. The smaller count limits the copy when the plug-in and the device disagree.
    const int count = std::min(parameterCount, ParameterCount() - 1);
    // The values come from the plug-in here; the counter marks them as the device's own writes
    // while they are copied.
    TCounterScope changing(mChangingItself);
    for (int j = 0; j < count; ++j) {
      Parameter(j + 1)->SetValue(plugin.CachedParameterValue(j));
    }
  } else if (plugin.UsesChunks()) {
    SelectProgramIfValid(mActiveProgram.Value());
    if (mpParameterChunk->Size() > 0) {
      // The plug-in is given a copy, so the stored chunk may change while SetChunk() runs without
      // pulling the data from under it.
      const TByteArray copy = [&] {
        TByteArray bytes(mpParameterChunk->Size());
        std::memcpy(bytes.Data(), mpParameterChunk->Data(), size_t(bytes.Size()));
        return bytes;
      }();
      plugin.SetChunk(copy.Data(), copy.Size());
    }
  } else {
    // The state was stored as a chunk that this plug-in cannot take. What remains are the device's
    // parameter values, which are pushed for the active program only.
    TLog::Log("AudioPlugins", "Failed to load settings for '%s' (Chunk data not supported)!! ",
              plugin.Name().CString());
    SelectProgramIfValid(mActiveProgram.Value());
    const int count = std::min(parameterCount, ParameterCount() - 1);
    for (int j = 0; j < count; ++j) {
      plugin.SetParameterAndNotify(j, Parameter(j + 1)->NormalizedValue());
    }
  }
  SetIsActive(wasActive);
  plugin.EndSetProgram();
}

// ---- older chunks

void TAudioPluginDevice::ReadLegacyChunk(TFile& file) { ReadLegacyState(file); }

void TAudioPluginDevice::ReadLegacyExtrasChunk(TFile& file) { ReadLegacyState(file); }

// Reads three layouts, told apart by their tag: 02 with all programs or a chunk, 01 and 00 with
// one set of values or a chunk, and an untagged one with values only. The plug-in may be missing;
// the fields are then still read and kept in the document, which also keeps the file position
// right.
void TAudioPluginDevice::ReadLegacyState(TFile& file) {
  SkipLegacyChunkBytes(file, 4);
  TAudioPlugin* pPlugin = mpPlugin.Get();
  const int pluginPrograms = pPlugin ? pPlugin->NumPrograms() : 0;
  const int pluginParameters = pPlugin ? pPlugin->NumParameters() : 0;
  // One plug-in needs time after it went off. The pause is for that
  // plug-in when it is the one here: the file alone never makes a load
  // wait, however many devices it names it for.
  const auto pauseForSlowPlugin = [&](int32_t identifier) {
    if (identifier == kSlowPluginIdentifier && pPlugin && pPlugin->UniqueId() == identifier) {
      Pause(10000);
    }
  };
  const auto suspend = [&](int32_t identifier) {
    SetIsActive(false);
    WaitForSuspend();
    pauseForSlowPlugin(identifier);
  };
  // Needs a plug-in; both callers test for one first.
  const auto writeValues = [&](const std::vector<float>& values) {
    pPlugin->BeginSetProgram();
    for (size_t j = 0; j < values.size(); ++j) {
      pPlugin->SetParameterAndNotify(int(j), values[j]);
    }
    pPlugin->EndSetProgram();
  };
  // Without a plug-in there is nothing to compare, so the answer is false; callers therefore test
  // the pointer as well before they write values.
  const auto mismatchLogged = [&](int32_t count) {
    if (pPlugin && count != pluginParameters) {
      TLog::Log("Audio Plugins", "Parametercount of '%s' does not match the document version...",
                pPlugin->Name().CString());
      return true;
    }
    return false;
  };

  if (ReadLegacyTag(file, "ChunkedVst02")) {
    const bool active = ReadLegacyChunkByte(file) != 0;
    SetIsActive(false);
    WaitForSuspend();
    const int32_t identifier = ReadLegacyChunkInt(file);
    // This field is not used, but has to be read to reach the chunk flag behind it.
    ReadLegacyChunkInt(file);
    const bool usesChunk = ReadLegacyChunkByte(file) != 0;
    const int32_t activeProgram = ReadLegacyChunkInt(file);
    {
      TCounterScope changing(mChangingItself);
      mActiveProgram = activeProgram;
    }
    pauseForSlowPlugin(identifier);
    if (usesChunk) {
      mParameterChunkType.SetEnumValue(kChunk);
      const int32_t size = ReadLegacyCount(file);
      const TByteArray bytes = size != 0 ? ReadLegacyBytes(file, size) : TByteArray();
      // The chunk is kept in the document even when the plug-in is missing or takes no chunks;
      // only the hand-over below depends on that.
      mpParameterChunk->SetData(bytes.Data(), bytes.Size());
      if (pPlugin && pPlugin->UsesChunks()) {
        pPlugin->SetChunk(bytes.Data(), bytes.Size());
      }
    } else {
      mParameterValues.RemoveAll();
      mProgramNames.RemoveAll();
      const int32_t programCount = ReadLegacyCount(file);
      for (int32_t i = 0; i < programCount; ++i) {
        // With two plug-in programs and three stored ones, the third is kept in the document but
        // not pushed. When the plug-in has no programs, every stored one counts as reachable and
        // its values are written without switching.
        const bool reachable = i < pluginPrograms || pluginPrograms == 0;
        if (pPlugin && i < pluginPrograms) {
          pPlugin->ChangeProgram(i, false);
        }
        TString name;
        file.ReadString(name);
        mProgramNames.Append(name);
        if (pPlugin) {
          pPlugin->BeginSetProgram();
          if (reachable) {
            pPlugin->SetCurrentProgramNameIfChanged(name);
          }
        }
        const int32_t parameterCount = ReadLegacyCount(file);
        mParameterValues.Append(TValueList());
        // The reference is taken after appending and used only until the next program is appended.
        TValueList& values = mParameterValues[mParameterValues.Count() - 1];
        for (int32_t j = 0; j < parameterCount; ++j) {
          const float value = ReadLegacyChunkFloat(file);
          values.Append(value);
          // Values beyond the plug-in's parameters are still read and stored, only not sent.
          if (pPlugin && reachable && j < pluginParameters) {
            pPlugin->SetParameterAndNotify(j, value);
          }
        }
        if (pPlugin) {
          pPlugin->EndSetProgram();
        }
      }
      // Leaves the plug-in at its first program rather than the last one filled; the stored choice
      // is then selected below if it is valid.
      if (pPlugin && pluginPrograms > 0) {
        pPlugin->ChangeProgram(0, false);
      }
    }
    SelectProgramIfValid(activeProgram);
    SetIsActive(active);
    return;
  }

  // Tag 00 is tried only when 01 did not match, from the same position.
  const bool version1 = ReadLegacyTag(file, "ChunkedVst01");
  if (version1 || ReadLegacyTag(file, "ChunkedVst00")) {
    // Only layout 01 stores the active flag; 00 has none and is taken as active.
    const bool active = version1 ? ReadLegacyChunkByte(file) != 0 : true;
    const int32_t identifier = ReadLegacyChunkInt(file);
    const int32_t parameterCount = ReadLegacyCount(file);
    const int32_t chunkSize = ReadLegacyCount(file);
    const bool mismatch = mismatchLogged(parameterCount);
    suspend(identifier);
    mParameterValues.RemoveAll();
    // With a chunk the values are redundant and are not kept, since ApplyStateToPlugin would
    // prefer them to the chunk. They are read all the same, because the program number and the
    // chunk follow them.
    const bool keepValues = chunkSize == 0 && parameterCount != 0;
    if (keepValues) {
      mParameterValues.Append(TValueList());
    }
    std::vector<float> values;
    for (int32_t j = 0; j < parameterCount; ++j) {
      values.push_back(ReadLegacyChunkFloat(file));
      if (keepValues) {
        mParameterValues[0].Append(values.back());
      }
    }
    mActiveProgram = ReadLegacyChunkInt(file);
    // A different parameter count means that the positions may not match, so the values stay in
    // the document and the plug-in keeps its own. A chunk is handed over regardless of the count.
    if (chunkSize == 0 && !mismatch && pPlugin) {
      writeValues(values);
    }
    if (chunkSize > 0) {
      const TByteArray bytes = ReadLegacyBytes(file, chunkSize);
      mpParameterChunk->SetData(bytes.Data(), bytes.Size());
      if (pPlugin) {
        pPlugin->SetChunk(bytes.Data(), bytes.Size());
      }
    }
    SetIsActive(active);
    return;
  }

  // No tag matched, so the bytes from here on are the identifier itself. This layout has neither a
  // chunk nor an active flag, which is why the device is switched on at the end.
  const int32_t identifier = ReadLegacyChunkInt(file);
  const int32_t parameterCount = ReadLegacyCount(file);
  const bool mismatch = mismatchLogged(parameterCount);
  suspend(identifier);
  mParameterValues.RemoveAll();
  mParameterValues.Append(TValueList());
  std::vector<float> values;
  for (int32_t j = 0; j < parameterCount; ++j) {
    values.push_back(ReadLegacyChunkFloat(file));
    mParameterValues[0].Append(values.back());
  }
  mActiveProgram = ReadLegacyChunkInt(file);
  if (!mismatch && pPlugin) {
    writeValues(values);
  }
  SetIsActive(true);
}

}  // namespace velmora
