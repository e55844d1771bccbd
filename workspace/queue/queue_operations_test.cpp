/*
 * Exercises the queue operations and the values derived from a workspace: current item, items in
 * scope, view and source budget. Each test builds a Workspace by setting its fields directly,
 * applies an operation such as toggleItemEnabled, moveItem or finishChoosingFiles, and reads the
 * result back from the fields or through currentItem and viewName. The fields that interact are
 * selected, batchSession and editing: together they decide whether the file editor, the batch
 * editor or neither is shown. Helpers reduce items to their ids, so a failed comparison prints
 * short lists.
 */
#include "workspace/queue/queue_operations.hpp"

#include <gtest/gtest.h>

#include "workspace/derived_values.hpp"

namespace corvelo {
namespace {

SourceItem itemOf(const std::string& id, std::size_t size = 10) {
  SourceItem item;
  item.id = id;
  item.name = id + ".wav";
  item.file.bytes = std::make_shared<const Bytes>(size, 0);
  return item;
}

// Sets the fields as given and runs no operation, so a test can start from a state that breaks the
// rules, such as two enabled items without a batch session. Tests that need the rules applied call
// keepInvariants themselves.
Workspace workspaceOf(std::vector<std::string> ids, std::vector<std::string> selected, bool batchSession = false,
                      std::optional<std::string> editing = std::nullopt) {
  Workspace workspace;
  for (const auto& id : ids) workspace.items.push_back(itemOf(id));
  workspace.selected = std::move(selected);
  workspace.batchSession = batchSession;
  workspace.editing = std::move(editing);
  return workspace;
}

std::vector<std::string> ids(const std::vector<const SourceItem*>& items) {
  std::vector<std::string> out;
  for (const auto* item : items) out.push_back(item->id);
  return out;
}

std::vector<std::string> queueOrder(const Workspace& workspace) {
  std::vector<std::string> out;
  for (const auto& item : workspace.items) out.push_back(item.id);
  return out;
}

TEST(DerivedValues, CurrentItemScopeAndView) {
  struct Case {
    const char* what;
    Workspace workspace;
    std::optional<std::string> current;
    std::vector<std::string> scope;
    std::string view;
  };
  // With no session, one enabled item is current and opens in the file editor; in a session the
  // same single item stays in the batch editor with no current item. An item being edited wins
  // over both: with a and b enabled and b edited, the scope shrinks from two items to b alone.
  const std::vector<Case> cases = {
      {"empty", workspaceOf({}, {}), std::nullopt, {}, "empty"},
      {"one enabled, no session", workspaceOf({"a"}, {"a"}), "a", {"a"}, "fileEditor"},
      {"none enabled, no session", workspaceOf({"a", "b"}, {}), std::nullopt, {}, "noFile"},
      {"one enabled in a session", workspaceOf({"a", "b"}, {"b"}, true), std::nullopt, {"b"}, "batchEditor"},
      {"editing a disabled item", workspaceOf({"a", "b"}, {"a", "b"}, true, "b"), "b", {"b"}, "fileEditor"},
      // Enabled items come in queue order, not enabling order.
      {"batch scope in queue order", workspaceOf({"a", "b", "c"}, {"c", "a"}, true), std::nullopt, {"a", "c"},
       "batchEditor"},
      {"session without items", workspaceOf({}, {}, true), std::nullopt, {}, "batchEditor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SourceItem* current = currentItem(c.workspace);
    // A null current item is turned into an empty optional, so the cases that expect none are
    // compared without dereferencing it.
    EXPECT_EQ(current ? std::optional<std::string>(current->id) : std::nullopt, c.current);
    EXPECT_EQ(ids(itemsInScope(c.workspace)), c.scope);
    EXPECT_EQ(viewName(c.workspace), c.view);
  }
}

// Bytes of a deleted item stay charged while its deletion is pending: 1000 in the queue plus 500
// pending makes 1500, and the budget left shrinks by the same amount.
TEST(DerivedValues, BudgetCountsPendingDeletions) {
  Workspace workspace = workspaceOf({}, {});
  workspace.items.push_back(itemOf("a", 1000));
  PendingDeletion pending;
  pending.item = itemOf("gone", 500);
  workspace.pendingDeletions.push_back(std::move(pending));
  EXPECT_EQ(sourceBytesInUse(workspace), 1500);
  EXPECT_EQ(budgetLeft(workspace), kSourceBudget - 1500);
}

TEST(QueueOperations, ViewTransitions) {
  // Two items: both enabled, the batch editor shows; edit opens the file
  // editor; back returns to the batch.
  Workspace workspace = workspaceOf({"a", "b"}, {"a", "b"});
  // workspaceOf left batchSession false; with two items enabled this call starts the session,
  // which the batch view depends on.
  keepInvariants(workspace);
  EXPECT_EQ(viewName(workspace), "batchEditor");
  // Set beforehand so that the check below shows editItem clearing it.
  workspace.resultView = true;
  EXPECT_TRUE(editItem(workspace, "b"));
  EXPECT_EQ(viewName(workspace), "fileEditor");
  EXPECT_FALSE(workspace.resultView);
  // An unknown id is refused and the earlier edit of b stays open.
  EXPECT_FALSE(editItem(workspace, "missing"));
  EXPECT_EQ(workspace.editing, "b");
  backToBatch(workspace);
  EXPECT_EQ(viewName(workspace), "batchEditor");

  // Without items, back ends the batch session: the empty workspace.
  Workspace empty = workspaceOf({}, {}, true);
  backToBatch(empty);
  EXPECT_FALSE(empty.batchSession);
  EXPECT_EQ(viewName(empty), "empty");
}

TEST(QueueOperations, ToggleSetsTheSessionAndLeavesTheEditor) {
  Workspace workspace = workspaceOf({"a", "b"}, {"a"}, false, "a");
  // Enabling b makes two enabled items, which starts a session and closes the editor that was open
  // on a.
  toggleItemEnabled(workspace, "b", false);
  EXPECT_EQ(workspace.selected, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(workspace.batchSession);
  EXPECT_FALSE(workspace.editing);

  toggleItemEnabled(workspace, "a", false);  // one left, not staying
  EXPECT_EQ(workspace.selected, (std::vector<std::string>{"b"}));
  EXPECT_FALSE(workspace.batchSession);
  toggleItemEnabled(workspace, "b", false);  // disabling every item: "Choose a file"
  EXPECT_EQ(viewName(workspace), "noFile");
  // Only one item is enabled here, so without the staying flag the session would remain off and
  // the view would be the file editor.
  toggleItemEnabled(workspace, "a", true);  // from a menu: stays in the batch
  EXPECT_TRUE(workspace.batchSession);
  EXPECT_EQ(viewName(workspace), "batchEditor");
}

// The dragged item ends at the index its target held before the move, whichever way it travels.
// Dragging b (index 1) onto e (index 4) puts b at 4 and shifts c, d and e up by one; dragging d
// onto a puts d at 0 and shifts a, b and c down. Dropping an item on itself or on an unknown id
// returns false and keeps the order.
TEST(QueueOperations, MoveTakesTheTargetsIndex) {
  struct Case {
    std::string dragged, target;
    std::vector<std::string> order;
    bool moved;
  };
  const std::vector<Case> cases = {
      {"b", "c", {"a", "c", "b", "d", "e"}, true},  // down one: swap
      {"b", "e", {"a", "c", "d", "e", "b"}, true},  // to the end
      {"d", "a", {"d", "a", "b", "c", "e"}, true},  // to the front
      {"b", "b", {"a", "b", "c", "d", "e"}, false},
      {"b", "zz", {"a", "b", "c", "d", "e"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dragged + " onto " + c.target);
    Workspace workspace = workspaceOf({"a", "b", "c", "d", "e"}, {});
    EXPECT_EQ(moveItem(workspace, c.dragged, c.target), c.moved);
    EXPECT_EQ(queueOrder(workspace), c.order);
  }
}

TEST(QueueOperations, InvariantsDropUnknownIdsAndStartTheBatchSession) {
  // The selection holds one unknown id and one repeat, and the edited id is unknown too. Two
  // distinct known ids remain, which is enough to start the session.
  Workspace workspace = workspaceOf({"a", "b"}, {"a", "ghost", "b", "a"}, false, "ghost");
  keepInvariants(workspace);
  EXPECT_EQ(workspace.selected, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(workspace.editing);
  EXPECT_TRUE(workspace.batchSession);
}


TEST(QueueOperations, TheFilesDialogSelectsAllOrNoneAndItsDoneSettlesTheView) {
  // Select all / none, then Done: which view the dialog leaves behind.
  struct Case {
    std::string what;
    std::vector<std::string> items;
    std::vector<std::string> checked;  // enabled after the dialog's toggles
    // Tells whether the dialog was opened from the batch editor. It matters when fewer than two
    // items are checked: b alone becomes the current item when this is false, but stays in a batch
    // session when it is true.
    bool managingBatch;
    bool batchSession;
    std::optional<std::string> current;
  };
  const std::vector<Case> cases = {
      {"one checked from the start screen: its File Editor", {"a", "b"}, {"b"}, false, false, "b"},
      {"two checked: the Batch Editor", {"a", "b"}, {"a", "b"}, false, true, std::nullopt},
      {"one checked from the Batch Editor: still the batch", {"a", "b"}, {"b"}, true, true, std::nullopt},
      {"none checked from the start screen: nothing current", {"a", "b"}, {}, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with a being edited, and the lines below open the dialog and the result view, so each
    // value that finishChoosingFiles must reset is set before the call.
    Workspace workspace = workspaceOf(c.items, c.checked, false, "a");
    workspace.showFiles = true;
    workspace.managingBatch = c.managingBatch;
    workspace.resultView = true;
    EXPECT_TRUE(finishChoosingFiles(workspace));
    EXPECT_FALSE(workspace.showFiles);
    EXPECT_FALSE(workspace.editing);
    EXPECT_FALSE(workspace.resultView);
    EXPECT_EQ(workspace.batchSession, c.batchSession);
    const SourceItem* current = currentItem(workspace);
    EXPECT_EQ(current ? std::optional<std::string>(current->id) : std::nullopt, c.current);
  }

  Workspace workspace = workspaceOf({"a", "b", "c"}, {"c"}, false, "c");
  // Enabling three items follows the same rule as toggling: the session starts and the editor open
  // on c closes.
  enableAll(workspace, true);
  EXPECT_EQ(workspace.selected, (std::vector<std::string>{"a", "b", "c"}));  // queue order, not enabling order
  EXPECT_TRUE(workspace.batchSession);
  EXPECT_FALSE(workspace.editing);
  enableAll(workspace, false);
  EXPECT_TRUE(workspace.selected.empty());
  EXPECT_TRUE(workspace.batchSession);  // the rule never turns a session off
}

}  // namespace
}  // namespace corvelo
