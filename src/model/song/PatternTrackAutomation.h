#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// The automation envelopes of one track in one pattern. For now it holds
// no envelopes; it keeps the indices and the length its pattern track
// gives it.
class TPatternTrackAutomation : public TDocumentNode {
 public:
  TPatternTrackAutomation();
  ~TPatternTrackAutomation() override;

  int EnvelopeCount() const { return 0; }
  bool HasEnvelopes() const { return EnvelopeCount() > 0; }
  void DeleteAllEnvelopes() {}
  void CopyEnvelopesFrom(const TPatternTrackAutomation& /*other*/) {}
  void PasteEnvelopesAt(const TPatternTrackAutomation& /*other*/, int /*line*/) {}

  int PatternIndex() const { return mPatternIndex; }
  int TrackIndex() const { return mTrackIndex; }
  int NumberOfLines() const { return mNumberOfLines; }
  void SetPatternIndexCache(int index, bool fixed);
  void SetTrackIndexCache(int index, bool fixed);
  void SetNumberOfLines(int count) { mNumberOfLines = count; }

 private:
  int mPatternIndex = -1;
  int mTrackIndex = -1;
  int mNumberOfLines = 0;
  bool mIndexFixed = false;
};

}  // namespace velmora
