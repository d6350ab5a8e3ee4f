/*
 * Checks how a device graph wires its devices and how document pointers survive saving and
 * loading. The fixture appends devices to the graph of a small document, each inside an undo
 * scope, and turns the connections into strings such as "0.out0 -> 1.in0", which the tests compare
 * after appending, removing, undoing and connecting by hand. For the saved form, a test writes the
 * document to XML, loads it into a second document and checks that the paths lead to the second
 * document's own nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/xml/NodeRegistry.h"
#include "model/devices/ChainTestSupport.h"
#include "model/devices/DocumentPtr.h"
#include "model/devices/FilterDeviceGraph.h"
#include "foundation/text/ValueText.h"
#include "model/devices/FilterDevicePreset.h"

namespace velmora {

// A device with ports: one input and some outputs, kept as child nodes
// so that connections can name them by path.
class TPortedTestDevice : public TTestDevice {
 public:
  TPortedTestDevice(const char16_t* typeName, int outputs) : TTestDevice(typeName) {
    AddPort(new TFilterDeviceInputPort(), mInputPorts, u"InputPort");
    for (int i = 0; i < outputs; ++i) {
      AddPort(new TFilterDeviceOutputPort(), mOutputPorts, u"OutputPort");
    }
  }

 private:
  // The count is read after the append, so the first port of a list gets the suffix 0 and the
  // suffix equals the port's index: mOutputPorts[1] is the child "OutputPort1". Saved connections
  // name ports by these child names.
  void AddPort(TFilterDevicePort* port, TList<TPtr<TFilterDevicePort>>& ports, const char16_t* name) {
    ports.Append(TPtr<TFilterDevicePort>(port));
    AddChildNode(port, TString(name) + IntToString(ports.Count() - 1), 0);
  }
};
// With two outputs against the single input of a following device, one output stays free in chain
// order. The tests use that free port for connections made by hand.
class TSplitterDevice : public TPortedTestDevice {
 public:
  TSplitterDevice() : TPortedTestDevice(u"Splitter", 2) { UpdateElementName(); }
};
class TThroughDevice : public TPortedTestDevice {
 public:
  TThroughDevice() : TPortedTestDevice(u"Through", 1) { UpdateElementName(); }
};

class TGraphTestDocument : public TDocumentRoot {
 public:
  // The child names become the first step of saved paths, as in /Graph/Devices or /Chain/Devices.
  // The pointer is written to the file but, unlike the graph and the chain, is not marked
  // undoable.
  TGraphTestDocument()
      : mpGraph(new TFilterDeviceGraph()), mpChain(new TTestChain()),
        mpPointer(new TDocumentPtr<TFilterDevice>()) {
    AddChildNode(mpGraph.Get(), u"Graph", kMemberWritten | kMemberUndoable);
    AddChildNode(mpChain.Get(), u"Chain", kMemberWritten | kMemberUndoable);
    AddChildNode(mpPointer.Get(), u"Pointer", kMemberWritten);
    UpdateElementName();
  }
  TPtr<TFilterDeviceGraph> mpGraph;
  TPtr<TTestChain> mpChain;
  TPtr<TDocumentPtr<TFilterDevice>> mpPointer;
};

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::ToBytes;
using VelmoraTest::TBangCounter;
using VelmoraTest::Utf8;

using TStrings = std::vector<std::string>;

class FilterDeviceGraph : public ::testing::Test {
 protected:
  FilterDeviceGraph() {
    // Ties each class name to a function that creates the class, so that loading a saved graph can
    // build these test devices.
    RegisterDocumentNodeClass(u"TSplitterDevice", &CreateDocumentNodeOfClass<TSplitterDevice>);
    RegisterDocumentNodeClass(u"TThroughDevice", &CreateDocumentNodeOfClass<TThroughDevice>);
  }

  // The local TPtr lets go on return, so the raw pointer handed back is good only while the graph
  // keeps the device.
  template <typename T>
  T* Append() {
    TPtr<T> device(new T());
    TUndoManeuverScope scope(&mDocument);
    mGraph.AppendDevice(device.Get());
    return device.Get();
  }
  // "device.out k -> device.in k" of every connection, devices by index.
  TStrings Wiring() const {
    TStrings wiring;
    for (int i = 0; i < mGraph.ConnectionCount(); ++i) {
      const TFilterDeviceGraphConnection* pConnection = mGraph.Connection(i);
      wiring.push_back(PortName(pConnection->From()) + " -> " + PortName(pConnection->To()));
    }
    return wiring;
  }
  // Finds the port by pointer identity among the graph's devices. A port that belongs to none of
  // them gives "?", so a connection left behind by a removed device shows up in the compared
  // strings.
  std::string PortName(const TFilterDevicePort* port) const {
    for (int d = 0; d < mGraph.DeviceCount(); ++d) {
      const TFilterDevice* pDevice = mGraph.Device(d);
      for (int k = 0; k < pDevice->InputPorts().Count(); ++k) {
        if (pDevice->InputPorts()[k] == port) return std::to_string(d) + ".in" + std::to_string(k);
      }
      for (int k = 0; k < pDevice->OutputPorts().Count(); ++k) {
        if (pDevice->OutputPorts()[k] == port) return std::to_string(d) + ".out" + std::to_string(k);
      }
    }
    return "?";
  }

  TChainTestScope mModel;
  // Declared before mGraph, which is bound to a node of this document, and after mModel, which is
  // therefore destroyed last.
  TGraphTestDocument mDocument;
  TFilterDeviceGraph& mGraph = *mDocument.mpGraph;
};

TEST_F(FilterDeviceGraph, ChainOrderWiresPortByPort) {
  TSplitterDevice* pFirst = Append<TSplitterDevice>();
  EXPECT_TRUE(Wiring().empty());
  Append<TThroughDevice>();
  EXPECT_EQ((TStrings{"0.out0 -> 1.in0"}), Wiring());
  EXPECT_FALSE(mGraph.IsConnected(pFirst->OutputPorts()[1]));
  Append<TSplitterDevice>();
  EXPECT_EQ((TStrings{"0.out0 -> 1.in0", "1.out0 -> 2.in0"}), Wiring());

  // Removing the middle device wires the first to the former third.
  TFilterDevice* pMiddle = mGraph.Device(1);
  {
    TUndoManeuverScope scope(&mDocument);
    mGraph.RemoveDevice(pMiddle);
  }
  EXPECT_EQ((TStrings{"0.out0 -> 1.in0"}), Wiring());
  // Undo has to bring back the device and both of its connections, and also drop the one that
  // bridged the gap.
  mDocument.Undo();
  EXPECT_EQ(3, mGraph.DeviceCount());
  EXPECT_EQ((TStrings{"0.out0 -> 1.in0", "1.out0 -> 2.in0"}), Wiring());

  // One device left: nothing to wire.
  mGraph.RemoveDevice(mGraph.Device(2));
  mGraph.RemoveDevice(mGraph.Device(1));
  mGraph.SwapDevices(mGraph.Device(0), mGraph.Device(0));
  EXPECT_TRUE(Wiring().empty());
}

TEST_F(FilterDeviceGraph, APortTakesPartInOneConnectionAtMost) {
  TSplitterDevice* pA = Append<TSplitterDevice>();
  TThroughDevice* pB = Append<TThroughDevice>();
  TThroughDevice* pC = Append<TThroughDevice>();
  EXPECT_EQ((TStrings{"0.out0 -> 1.in0", "1.out0 -> 2.in0"}), Wiring());
  // The input of pC is already fed by pB. The new connection takes its place, so "1.out0 -> 2.in0"
  // disappears without a call to Disconnect.
  mGraph.Connect(pA->OutputPorts()[1], pC->InputPorts()[0]);
  EXPECT_EQ((TStrings{"0.out0 -> 1.in0", "0.out1 -> 2.in0"}), Wiring());
  // The input is passed first here, while Connect got the output first: Disconnect takes the two
  // ports in either order. Repeating the call finds nothing to remove and leaves the count at 1.
  mGraph.Disconnect(pB->InputPorts()[0], pA->OutputPorts()[0]);
  EXPECT_EQ((TStrings{"0.out1 -> 2.in0"}), Wiring());
  mGraph.Disconnect(pB->InputPorts()[0], pA->OutputPorts()[0]);
  EXPECT_EQ(1, mGraph.ConnectionCount());
  mGraph.DisconnectDevice(pC);
  EXPECT_TRUE(Wiring().empty());
}

TEST_F(FilterDeviceGraph, ConnectionsAreSavedByPathAndResolvedWhenRead) {
  Append<TSplitterDevice>();
  Append<TThroughDevice>();
  const std::string xml = SavedXml(mDocument);
  EXPECT_NE(std::string::npos, xml.find("<PointeePath>/Graph/Devices/SplitterDevice[0]/OutputPort0</PointeePath>"))
      << xml;
  TGraphTestDocument copy;
  copy.LoadFromMemory(ToBytes(xml));
  ASSERT_EQ(1, copy.mpGraph->ConnectionCount());
  // Compared with the copy's own ports, because a resolved path must lead into the document that
  // was read.
  EXPECT_EQ(copy.mpGraph->Device(0)->OutputPorts()[0], copy.mpGraph->Connection(0)->From());
  EXPECT_EQ(copy.mpGraph->Device(1)->InputPorts()[0], copy.mpGraph->Connection(0)->To());
}

TEST_F(FilterDeviceGraph, DocumentPointersResolveByPathAndTellOfNewPointees) {
  TTestChain& chain = *mDocument.mpChain;
  for (int i = 0; i < 3; ++i) {
    // The temporary TPtr lives to the end of the full statement, which keeps the new device alive
    // until the chain has taken it.
    chain.AppendDevice(TPtr<TDelayTestDevice>(new TDelayTestDevice()).Get());
  }
  TDocumentPtr<TFilterDevice>& pointer = *mDocument.mpPointer;
  EXPECT_EQ("Not assigned", Utf8(pointer.PointeeType()));
  pointer.Set(chain.Device(2));
  const std::string xml = SavedXml(mDocument);
  EXPECT_EQ("/Chain/Devices/DelayTestDevice[2]", Utf8(pointer.PointeePath()));
  EXPECT_EQ("DelayTestDevice", Utf8(pointer.PointeeType()));

  TGraphTestDocument copy;
  TPtr<TBangCounter> resolved(new TBangCounter());
  // Observed before loading, so that the notice sent while the path is resolved is counted.
  copy.mpPointer->ResolvedBang().AddObserver(resolved.Get(), &TBangCounter::Heard);
  copy.LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(copy.mpChain->Device(2), copy.mpPointer->Get());
  EXPECT_EQ(1, resolved->mCount);
  // Reading what it points at already tells nobody.
  copy.mpPointer->PostLoadHook();
  EXPECT_EQ(1, resolved->mCount);

  // A path that names a node of another class, or nothing, resolves to null.
  for (const char* path : {"/Chain", "/Chain/Devices/DelayTestDevice[7]"}) {
    std::string other = xml;
    // 33 is the length of the path being replaced. "/Chain" exists but is no filter device, and
    // index 7 lies beyond the three devices 0 to 2.
    other.replace(other.find("/Chain/Devices/DelayTestDevice[2]"), 33, path);
    copy.LoadFromMemory(ToBytes(other));
    EXPECT_EQ(nullptr, copy.mpPointer->Get()) << path;
  }
  // The counter is declared after the copy and so goes first; it has to be taken off the bang
  // before that.
  copy.mpPointer->ResolvedBang().RemoveObserver(resolved.Get(), &TBangCounter::Heard);

  // A pointee that died is saved as none.
  TUndoManeuverScope scope(&mDocument);
  chain.RemoveDevice(chain.Device(2));
  EXPECT_EQ(nullptr, pointer.Get());
  SavedXml(mDocument);
  EXPECT_EQ("", Utf8(pointer.PointeePath()));
  EXPECT_EQ("Not assigned", Utf8(pointer.PointeeType()));
}

TEST_F(FilterDeviceGraph, ComparePresetsAreNamedAfterTheOwningDeviceClass) {
  TPtr<TDelayTestDevice> delay(new TDelayTestDevice());
  delay->StoreComparePresetA();
  ASSERT_NE(nullptr, delay->RunTimePresetA().Content());
  EXPECT_EQ("TDelayTestDevicePreset", Utf8(delay->RunTimePresetA().Content()->ClassName()));
}

}  // namespace

}  // namespace velmora
