// The text a node list preset keeps its tree's folding in ("TreeInfo" in the
// preferences). Reading never fails; what it read writes a text that reads
// back to the same tree, and reading that again changes nothing.

#include <string>

#include "FuzzSupport.h"
#include "gui/views/NodeListPreset.h"

namespace velmora::VelmoraFuzz {

void PrepareTarget() {}

void TestOneInput(const uint8_t* data, size_t size) {
  TString text;
  text.FromMultiByte(std::string(reinterpret_cast<const char*>(data), size).c_str());
  TLinearNodeTreeRepresentation tree;
  tree.FromString(text);
  const TString written = tree.ToString();
  TLinearNodeTreeRepresentation again;
  again.FromString(written);
  Check(again.ToString() == written, "a written tree text reads back to the same tree");
}

void WriteSeedInputs(const std::string& folder) {
  const char* const seeds[][2] = {
      {"tree.txt", "?0?Root?1?A?2?B?1?C"},     {"folded-root.txt", "?0?/library/"},
      {"depth-jump.txt", "?0?R?1?A?7?X?1?C"},  {"bad-depths.txt", "?0?R?1?A?-1?B?x?C??D"},
      {"second-root.txt", "?0?R?1?A?0?S?1?B"},
  };
  for (const auto& seed : seeds) WriteSeed(folder, seed[0], seed[1]);
}

}  // namespace velmora::VelmoraFuzz
