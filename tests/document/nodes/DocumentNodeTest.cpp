/*
 * Tests document nodes as a tree: hooks around loading and saving, modified flags, attaching,
 * paths, member removal and cloning. The logging node and root classes append entries to one
 * shared log from their hooks, so a test can compare the exact order of calls with an expected
 * list. Tests clear that log between steps, since building a root already writes entries. Roots
 * hold their children as data members and register them by address in their constructors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/nodes/DocumentList.h"
#include "document/upgrades/DocumentTranslator.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlDocument.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "support/TestEnvironment.h"

namespace velmora {

using TLog = std::vector<std::string>;

// Node classes of these tests; outside the anonymous namespace so that their
// class names stay plain.
class TLoggingNode : public TDocumentNode {
 public:
  // The name becomes the prefix of the log entries, as in "written:Attached". Without a log the
  // hooks record nothing, which suits tests that look only at values, flags or paths.
  TLoggingNode(const char* name = "node", TLog* log = nullptr) : mName(name), mpLog(log) {
    AddMember(&mValue, u"Value", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  void LoadingBegins() override { Log("LoadingBegins"); }
  void LoadingEnds(bool success) override { Log(success ? "LoadingEnds" : "LoadingFailed"); }
  void SavingBegins() override { Log("SavingBegins"); }
  void SavingEnds(bool success) override { Log(success ? "SavingEnds" : "SavingFailed"); }
  void PrepareSaveHook() override { Log("PrepareSave"); }
  void PostLoadHook() override { Log("PostLoad"); }
  void AttachedToDocumentRoot(TDocumentRoot*) override { Log("Attached"); }
  void DetachedFromDocumentRoot(TDocumentRoot*) override { Log("Detached"); }

  void Log(const char* event) {
    if (mpLog) mpLog->push_back(mName + ":" + event);
  }

  TObservableBaseType<int> mValue;
  std::string mName;
  TLog* mpLog;
};

// A root with a written child, a child that is only undoable and a child
// that is written but whose link is not undoable.
class TLoggingRoot : public TDocumentRoot {
 public:
  // All three children write to the root's log. Adding each one here attaches it at once, and the
  // order of these calls is the order in which the children appear in the expected logs.
  explicit TLoggingRoot(TLog* log = nullptr)
      : mWritten("written", log), mUndoOnly("undoOnly", log), mPlain("plain", log), mpLog(log) {
    AddMember(&mValue, u"Value", kMemberWritten | kMemberUndoable);
    AddChildNode(&mWritten, u"Written", kMemberWritten | kMemberUndoable);
    AddChildNode(&mUndoOnly, u"UndoOnly", kMemberUndoable);
    AddChildNode(&mPlain, u"Plain", kMemberWritten);
    UpdateElementName();
  }
  void LoadingEnds(bool success) override {
    // Logged before the base call, so whatever that call makes the children log comes after the
    // root's entry.
    if (mpLog) mpLog->push_back(success ? "root:LoadingEnds" : "root:LoadingFailed");
    TDocumentRoot::LoadingEnds(success);
  }
  void SavingEnds(bool success) override {
    if (mpLog) mpLog->push_back(success ? "root:SavingEnds" : "root:SavingFailed");
    TDocumentRoot::SavingEnds(success);
  }

  TObservableBaseType<int> mValue;
  TLoggingNode mWritten;
  TLoggingNode mUndoOnly;
  TLoggingNode mPlain;
  TLog* mpLog;
};

// The least document list the paths need.
class TTestNodeList : public TDocumentListBase {
 public:
  TTestNodeList() { UpdateElementName(); }
  bool ElementsAreLists() const override { return false; }
  bool NeedsTypeAttribute(const TDocumentNode*) const override { return false; }
  int NodeCount() const override { return ChildNodeCount(); }
  TDocumentNode* NodeAt(int index) const override { return ChildNodeAt(index).mpMember; }
  void ClearAndReserve(int) override {}
  // Creates nothing from XML, so the list holds just the nodes a test adds with AddChildNode.
  TDocumentNode* CreateChildFromXml(const TString&, bool) override { return nullptr; }
  TObservable& AddedObservable() override { return mAdded; }
  TObservable& RemovedObservable() override { return mRemoved; }
  TObservable& SwappedObservable() override { return mSwapped; }
  // The rest of the list's operations are not used by these tests.
  TObservable& AddedRemovedOrSwappedObservable() { return mAny; }
  TString ItemElementName(const TDocumentNode*) const { return ItemName(); }
  void RemoveAt(int) {}
  void InsertFromMemory(TDocumentNode*, const TMemoryStream&, int) {}
  void SwapNodes(int, int) {}

  TObservableBang mAdded, mRemoved, mSwapped, mAny;
};

class TCloneableNode : public TDocumentNode {
 public:
  TCloneableNode() {
    AddMember(&mText, u"Text", kMemberWritten);
    UpdateElementName();
  }
  TObservableBaseType<TString> mText;
};

// A document whose upgrade fails after its values were read.
class TFailingUpgradeRoot : public TDocumentRoot {
 public:
  TFailingUpgradeRoot() {
    AddMember(&mValue, u"Value", kMemberWritten);
    UpdateElementName();
  }
  TObservableBaseType<int> mValue;
};

namespace {

using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

// The flags of a child's link decide which hooks it gets. PrepareSave and PostLoad reach all three
// children, but the begin and end calls go only to those linked with kMemberWritten, so undoOnly
// has none.
TEST(DocumentNode, BracketsOfLoadingAndSavingFollowTheRegistrationFlags) {
  TLog log;
  TLoggingRoot root(&log);
  EXPECT_EQ(log, TLog({"written:Attached", "undoOnly:Attached", "plain:Attached"}));
  log.clear();
  TMemoryStream bytes;
  root.SaveToMemory(bytes);
  // Every PrepareSave comes before the first SavingBegins. The root's SavingEnds precedes those of
  // its children, whereas on loading the root's end follows theirs.
  EXPECT_EQ(log, TLog({"written:PrepareSave", "undoOnly:PrepareSave", "plain:PrepareSave",
                       "written:SavingBegins", "plain:SavingBegins", "root:SavingEnds",
                       "written:SavingEnds", "plain:SavingEnds"}));
  log.clear();
  root.LoadFromMemory(bytes);
  EXPECT_EQ(log, TLog({"written:LoadingBegins", "plain:LoadingBegins", "written:LoadingEnds",
                       "plain:LoadingEnds", "root:LoadingEnds", "written:PostLoad",
                       "undoOnly:PostLoad", "plain:PostLoad"}));
  const std::string xml = VelmoraTest::FromBytes(bytes);
  EXPECT_NE(xml.find("<Written>"), std::string::npos);
  // The child left out of the begin and end calls is also left out of the XML.
  EXPECT_EQ(xml.find("UndoOnly"), std::string::npos);
}

TEST(DocumentNode, AFailedLoadEndsTheBracketsAndKeepsAnUnreadDocumentAsItWas) {
  TLog log;
  TLoggingRoot root(&log);
  // A value other than the default and a set flag make it visible if the failed load resets
  // either. The flag is set by hand because an assignment outside an undo step does not mark the
  // root.
  root.mValue = 3;
  root.SetModified();
  log.clear();
  // The text breaks off inside the Value element, so loading fails before a value is stored.
  // Children that were told loading begins must still be told that it ended, with success false,
  // and no PostLoad follows.
  EXPECT_THROW(root.LoadFromMemory(ToBytes("<LoggingRoot><Value>")), TReadableException);
  EXPECT_EQ(log, TLog({"written:LoadingBegins", "plain:LoadingBegins", "written:LoadingFailed",
                       "plain:LoadingFailed", "root:LoadingFailed"}));
  EXPECT_FALSE(root.IsLoading());
  EXPECT_FALSE(root.mWritten.IsLoading());
  EXPECT_EQ(root.mValue.Value(), 3);
  EXPECT_TRUE(root.IsModified());
}

TEST(DocumentNode, AFailedLoadAfterValuesWereReadLeavesTheDocumentModified) {
  // Translators are found by the document's element name, here the class name without its leading
  // T. The lookup keeps a repeated run in the same process from registering a second one.
  if (!FindDocumentTranslator(u"FailingUpgradeRoot")) {
    auto* pTranslator = new TDocumentTranslator();
    pTranslator->BeginVersion();
    pTranslator->AddCallback([](TDocumentNode*) {
      throw TReadableException(TString(u"upgrade failed"));
    });
    pTranslator->EndVersion();
    RegisterDocumentTranslator(u"FailingUpgradeRoot", pTranslator);
  }
  TFailingUpgradeRoot root;
  // Makes sure that the flags checked below were raised by the load itself.
  ASSERT_FALSE(root.IsModified());
  EXPECT_THROW(root.LoadFromMemory(ToBytes("<FailingUpgradeRoot><Value>9</Value></FailingUpgradeRoot>")),
               TReadableException);
  // The callback throws after the 9 was read, and the value is not rolled back. The document has
  // therefore changed, and both modified flags must say so, unlike after a load that fails before
  // reading values.
  EXPECT_EQ(root.mValue.Value(), 9);
  EXPECT_TRUE(root.IsModified());
  EXPECT_TRUE(root.IsModifiedSinceBackup());
}

TEST(DocumentNode, OnlySuccessfulSavesClearTheModifiedFlags) {
  TLoggingRoot root;
  root.SetModified();
  const std::string folder = VelmoraTest::MakeTempFolder("save-flags");
  TString badPath;
  // The subfolder is not created, so this save has to fail.
  badPath.FromMultiByte((folder + "/missing-folder/file.xml").c_str());
  EXPECT_THROW(root.SaveToFile(badPath), TReadableException);
  // A failed save must leave the document marked as modified and must not adopt the path as its
  // file name.
  EXPECT_TRUE(root.IsModified());
  EXPECT_TRUE(root.FileName().IsEmpty());
  TString goodPath;
  goodPath.FromMultiByte((folder + "/file.xml").c_str());
  root.SaveToFile(goodPath);
  EXPECT_FALSE(root.IsModified());
  EXPECT_FALSE(root.mWritten.IsModified());
  EXPECT_TRUE(root.FileName() == goodPath);
}

// A change marks nodes as modified only if it is made in the GUI role, inside an open undo step,
// and through links that are undoable. Each block below drops one of these conditions before the
// last one meets them all.
TEST(DocumentNode, ModifiedFlagsFollowRecordedChangesOnly) {
  TLoggingRoot root;
  root.mWritten.mValue = 1;  // no undo step open
  EXPECT_FALSE(root.IsModified());

  root.BeginManeuver();
  // The value itself is undoable, but the node hangs on a link with kMemberWritten alone, and that
  // is enough to keep the change unrecorded.
  root.mPlain.mValue = 1;  // its link is not undoable
  EXPECT_FALSE(root.mPlain.IsModified());
  EXPECT_FALSE(root.IsModified());
  VelmoraTest::RunInRole(kThreadRoleAudio, [&] { root.mWritten.mValue = 2; });
  VelmoraTest::ProcessCommands();  // delivered in the GUI role, but not from it
  EXPECT_FALSE(root.IsModified());
  root.mUndoOnly.mValue = 1;
  // A recorded change marks its own node and the root above it, but not the sibling mWritten,
  // whose earlier changes were not recorded.
  EXPECT_TRUE(root.mUndoOnly.IsModified());
  EXPECT_TRUE(root.IsModified());
  EXPECT_FALSE(root.mWritten.IsModified());
  root.EndManeuver();

  // Clearing at the root reaches the child as well. The backup flag is kept separately, so it
  // stays set until its own clear call.
  root.ClearModified();
  EXPECT_FALSE(root.mUndoOnly.IsModified());
  EXPECT_TRUE(root.mUndoOnly.IsModifiedSinceBackup());
  root.ClearModifiedSinceBackup();
  EXPECT_FALSE(root.mUndoOnly.IsModifiedSinceBackup());
}

TEST(DocumentNode, AttachingAndDetachingSubtreesTellEveryNode) {
  TLog log;
  // The root gets no log, so only entries from the added subtree appear.
  TLoggingRoot root;
  TLoggingNode parent("parent", &log);
  TLoggingNode child("child", &log);
  // The parent does not belong to a document yet, so linking the child tells nobody. Adding the
  // parent to the root later informs both nodes, the parent first.
  parent.AddChildNode(&child, u"Child", kMemberWritten | kMemberUndoable);
  EXPECT_EQ(child.DocumentRoot(), nullptr);
  EXPECT_TRUE(log.empty());

  root.AddChildNode(&parent, u"Parent", kMemberWritten | kMemberUndoable);
  EXPECT_EQ(log, TLog({"parent:Attached", "child:Attached"}));
  EXPECT_EQ(child.DocumentRoot(), &root);
  log.clear();
  // Removal returns the name and flags the node was registered with. Removing it again is harmless
  // and returns flags of 0.
  const auto removed = root.RemoveChildNode(&parent);
  EXPECT_EQ(Utf8(removed.mName), "Parent");
  EXPECT_EQ(removed.mFlags, kMemberWritten | kMemberUndoable);
  EXPECT_EQ(log, TLog({"parent:Detached", "child:Detached"}));
  EXPECT_EQ(parent.Parent(), nullptr);
  EXPECT_EQ(root.RemoveChildNode(&parent).mFlags, 0);
}

TEST(DocumentNode, PathsNameNodesAndMembers) {
  TLoggingRoot root;
  TTestNodeList list;
  TLoggingNode first, second;
  root.AddChildNode(&list, u"Items", kMemberWritten | kMemberUndoable);
  // Both items share one name, so only the index in the path tells them apart. It counts from
  // zero, which makes the second node "/Items/Item[1]".
  list.AddChildNode(&first, list.ItemName(), kMemberWritten | kMemberUndoable);
  list.AddChildNode(&second, list.ItemName(), kMemberWritten | kMemberUndoable);
  EXPECT_EQ(Utf8(list.ItemName()), "Item");

  EXPECT_EQ(Utf8(TDocumentNode::PathFrom(&root, &second)), "/Items/Item[1]");
  EXPECT_EQ(Utf8(TDocumentNode::PathFrom(&root, &root.mWritten)), "/Written");
  EXPECT_EQ(Utf8(TDocumentNode::PathFrom(&root, &root)), "/");
  EXPECT_EQ(TDocumentNode::NodeAtPath(&root, u"/Items/Item[1]"), &second);
  EXPECT_EQ(TDocumentNode::NodeAtPath(&root, u"/Items/Item[0]"), &first);
  EXPECT_EQ(TDocumentNode::NodeAtPath(&root, u"/Written"), &root.mWritten);
  EXPECT_EQ(TDocumentNode::NodeAtPath(&root, u"/"), &root);
  // These cover an unknown name, an index past the two items, a negative index, a step below a
  // node without children, an empty path and a missing leading slash. Each must give null.
  for (const char16_t* unresolved : {u"/Nothing", u"/Items/Item[5]", u"/Items/Item[-1]",
                                     u"/Written/Deeper", u"", u"Items"}) {
    EXPECT_EQ(TDocumentNode::NodeAtPath(&root, unresolved), nullptr) << Utf8(unresolved);
  }

  EXPECT_EQ(Utf8(TDocumentNode::MemberPath(&second, &second.mValue)), "/Value");
  EXPECT_EQ(TDocumentNode::MemberAtPath(&second, u"/Value"), &second.mValue);
  // Members are matched by identity, not by name: first.mValue is also called "Value", yet it has
  // no path from second, and the result is empty.
  EXPECT_TRUE(TDocumentNode::MemberPath(&second, &first.mValue).IsEmpty());
  EXPECT_EQ(TDocumentNode::MemberAtPath(&second, TString()), nullptr);
  EXPECT_EQ(TDocumentNode::MemberAtPath(&second, u"/Other"), nullptr);
  EXPECT_EQ(Utf8(second.MemberName(&second.mValue)), "Value");
  EXPECT_TRUE(second.MemberName(&first.mValue).IsEmpty());
  // Unlinks the list while both objects exist, because list is declared after root and so is
  // destroyed before it.
  root.RemoveChildNode(&list);
}

TEST(DocumentNode, RemovingMembersTakesThemOutOfTheXml) {
  TLoggingNode node;
  node.mValue = 4;
  EXPECT_TRUE(node.HasMember(&node.mValue));
  // Only the registration goes. The value object remains part of the node, which is why its
  // address can still be passed to HasMember.
  const auto removed = node.RemoveMember(&node.mValue);
  EXPECT_EQ(Utf8(removed.mName), "Value");
  EXPECT_FALSE(node.HasMember(&node.mValue));
  EXPECT_FALSE(node.HasMembers());
  TMemoryStream bytes;
  node.SaveToMemory(bytes);
  EXPECT_EQ(VelmoraTest::FromBytes(bytes).find("Value"), std::string::npos);
}

TEST(DocumentNode, ClonesAreMadeThroughTheClassRegistry) {
  // Nothing here registers TLoggingNode, and Clone answers with an empty pointer instead of
  // throwing.
  TLoggingNode unregistered;
  EXPECT_FALSE(unregistered.Clone());

  // Has to come before Clone, which needs the registered factory to build the copy.
  RegisterDocumentNodeClass(u"TCloneableNode", &CreateDocumentNodeOfClass<TCloneableNode>);
  TCloneableNode source;
  // Angle brackets are markup in XML, so this text also checks that they are kept as plain
  // characters.
  source.mText = TString(u"copied <text>");
  source.AddTypeAttribute();
  TPtr<TDocumentNode> copy = source.Clone();
  ASSERT_TRUE(copy);
  auto* pCopy = dynamic_cast<TCloneableNode*>(copy.Get());
  ASSERT_NE(pCopy, nullptr);
  EXPECT_TRUE(pCopy->mText.Value() == source.mText.Value());
  TMemoryStream a, b;
  source.SaveToMemory(a);
  // The source was given a type attribute above, so the copy gets one too before the two outputs
  // are compared byte for byte.
  pCopy->AddTypeAttribute();
  pCopy->SaveToMemory(b);
  EXPECT_EQ(VelmoraTest::FromBytes(a), VelmoraTest::FromBytes(b));
  EXPECT_NE(VelmoraTest::FromBytes(a).find("type=\"CloneableNode\""), std::string::npos);
}

}  // namespace

}  // namespace velmora
