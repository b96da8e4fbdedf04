// The item models against Qt's own checks while a real crawl fills and changes the core's data.
#include <QAbstractItemModelTester>
#include <algorithm>
#include <string>
#include <vector>
#include <QSignalSpy>

#include "GuiFixture.h"
#include "gui/FormHTTPClientView.h"
#include "gui/NodeListModel.h"
#include "gui/PoolModel.h"
#include "gui/SiteTreeModel.h"

namespace {

using Mode = QAbstractItemModelTester::FailureReportingMode;

class ModelTest : public GuiFixture {};

TEST_F(ModelTest, EachModelPassesQtsChecksThroughACrawlAndItsUse) {
  TestServer site;
  ServeSite(site);
  site.Start();
  // Coalesced changes as in the program: the testers see them arrive late and in bursts.
  window->TreeModel->SetCoalesceInterval(50);
  window->ListModel->SetCoalesceInterval(50);
  QAbstractItemModelTester tree(window->TreeModel, Mode::Fatal);
  QAbstractItemModelTester list(window->ListModel, Mode::Fatal);
  QAbstractItemModelTester pool(window->FormHTTPClient->Model, Mode::Fatal);
  QSignalSpy inserted(window->TreeModel, &QAbstractItemModel::rowsInserted);
  QSignalSpy poolRemoved(window->FormHTTPClient->Model, &QAbstractItemModel::rowsRemoved);
  // During a crawl the queue's additions and removals come as resets, at most ten a second.
  QSignalSpy poolReset(window->FormHTTPClient->Model, &QAbstractItemModel::modelReset);

  CrawlFromAddressBox(site.URL("/"));
  // The changes still being collected are told now.
  window->TreeModel->FlushChanges();
  window->ListModel->FlushChanges();
  window->FormHTTPClient->Model->FlushChanges();
  EXPECT_GT(inserted.count(), 8);
  EXPECT_GT(poolRemoved.count() + poolReset.count(), 0);
  EXPECT_EQ(window->FormHTTPClient->Model->rowCount(), 0);

  // The tree model mirrors the core's tree, entry for entry.
  const gui::SiteTreeModel& m = *window->TreeModel;
  std::function<void(const QModelIndex&, const TTreeEntry*)> same = [&](const QModelIndex& parent,
                                                                        const TTreeEntry* entry) {
    ASSERT_EQ(m.rowCount(parent), entry ? entry->Count() : static_cast<int>(app->Main.Tree.TopLevel().size()));
    for (int r = 0; r < m.rowCount(parent); ++r) {
      const QModelIndex child = m.index(r, 0, parent);
      const TTreeEntry* e = gui::SiteTreeModel::EntryOf(child);
      EXPECT_EQ(child.data().toString().toStdString(), e->Caption);
      EXPECT_EQ(e->Parent, entry);
      same(child, e);
    }
  };
  same(QModelIndex(), nullptr);

  // Using the views: every category, every sort column, a new project.
  for (int k = 0; k < rkCount; ++k) ClickTreeEntry(Root(static_cast<TSiteRootKind>(k)));
  ClickTreeEntry(Root(rkAll));
  for (int c = 0; c < lcCount; ++c) ClickColumn(c);
  app->Map.Modified = false;
  window->Menu->MINew->trigger();
  EXPECT_EQ(window->TreeModel->rowCount(), rkCount);
}

TEST_F(ModelTest, TheTreeTellsItsChangesOncePerFolder) {
  // A view works per notice (a column fitted to its contents measures its rows each time), so
  // changes come as one notice per folder, from its first changed row to its last.
  TSiteTree& tree = app->Main.Tree;
  TTreeEntry* a = tree.AddChild(tree.SiteRoot(), "a");
  TTreeEntry* b = tree.AddChild(tree.SiteRoot(), "b");
  std::vector<TTreeEntry*> inA, inB;
  for (int i = 0; i < 500; ++i) {
    inA.push_back(tree.AddChild(a, "page" + std::to_string(i) + ".html"));
    inB.push_back(tree.AddChild(b, "page" + std::to_string(i) + ".html"));
  }
  window->TreeView->expand(window->TreeModel->IndexOf(tree.SiteRoot()));
  window->TreeView->expand(window->TreeModel->IndexOf(a));
  window->TreeModel->SetCoalesceInterval(60000);
  window->TreeModel->FlushChanges();
  QSignalSpy changed(window->TreeModel, &QAbstractItemModel::dataChanged);
  for (int i = 499; i >= 7; i -= 3) tree.RefreshEntry(inA[static_cast<size_t>(i)]);
  for (int i : {42, 9, 300}) tree.RefreshEntry(inB[static_cast<size_t>(i)]);
  tree.RefreshEntry(a);
  EXPECT_EQ(changed.count(), 0) << "told before the batch ends";
  window->TreeModel->FlushChanges();
  struct Span {
    const TTreeEntry* folder;
    int first, last;
    bool operator==(const Span&) const = default;
  };
  std::vector<Span> told;
  for (const QList<QVariant>& notice : changed) {
    const QModelIndex first = notice[0].toModelIndex(), last = notice[1].toModelIndex();
    ASSERT_EQ(first.parent(), last.parent());
    told.push_back({gui::SiteTreeModel::EntryOf(first.parent()), first.row(), last.row()});
  }
  std::sort(told.begin(), told.end(), [](const Span& x, const Span& y) { return x.first + x.last < y.first + y.last; });
  const std::vector<Span> expected{{tree.SiteRoot(), a->Index, a->Index}, {b, 9, 300}, {a, 7, 499}};
  EXPECT_EQ(told, expected);
}

TEST_F(ModelTest, ListCellsAreFilledOnlyWhenDrawn) {
  TestServer site;
  ServeSite(site);
  site.Start();
  CrawlFromAddressBox(site.URL("/"));
  ClickTreeEntry(Root(rkAll));
  TNodeList& list = app->Main.List;
  ASSERT_GT(list.Count(), 5);
  // Hidden list: nothing draws, nothing is filled.
  window->ListView->hide();
  ClickTreeEntry(Root(rkHTML));
  ClickTreeEntry(Root(rkAll));
  for (const auto& row : list.Rows()) EXPECT_FALSE(row->Filled()) << row->Caption;
  window->ListView->show();
  ServeUntil([&] { return list.Row(0)->Filled(); }, 5000);
  EXPECT_TRUE(list.Row(0)->Filled());
}

}  // namespace

namespace {

// During a crawl the queue's rows come and go as resets: the view's row count stays what it was
// told until the next one, then equals the pool's; off again, each change is told as it happens.
TEST_F(ModelTest, TheQueueIsToldAsResetsDuringACrawl) {
  gui::PoolModel model(app->Pool);  // a model of its own: the window turns its model's batching on and off
  QAbstractItemModelTester tester(&model, Mode::Fatal);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  TFormHTTPClient& pool = app->Pool;
  pool.SuspendRequests();  // the requests stay queued
  model.SetStructureBatched(true);
  for (int i = 0; i < 5; ++i) pool.AddHeadRequest("http://127.0.0.1:1/q" + std::to_string(i) + ".html", "", nullptr);
  EXPECT_EQ(pool.RowCount(), 5);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(inserted.count(), 0);
  ASSERT_TRUE(ServeUntil([&] { return reset.count() > 0; }, 5000));
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.index(4, 0).data().toString(), QStringLiteral("q4.html"));
  model.SetStructureBatched(false);
  pool.AddHeadRequest("http://127.0.0.1:1/q5.html", "", nullptr);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.rowCount(), 6);
  pool.TerminateAll();
}

}  // namespace
