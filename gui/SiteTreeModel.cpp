#include "gui/SiteTreeModel.h"

#include <QString>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Kel/KelStr.h"
#include "gui/Icons.h"

namespace gui {

SiteTreeModel::SiteTreeModel(TSiteTree& tree, QObject* parent)
    : QAbstractItemModel(parent), Tree_(tree), Changes_([this](const std::vector<TTreeEntry*>& entries) {
        TellChanges(entries);
      }) {
  Tree_.AddObserver(this);
}

SiteTreeModel::~SiteTreeModel() { Tree_.RemoveObserver(this); }

void SiteTreeModel::TellChanges(const std::vector<TTreeEntry*>& entries) {
  // One notice per folder, from its first changed row to its last. A view does its work per
  // notice: a tree whose column fits its contents measures its rows at each, so a notice per
  // row cost rows x changes (seconds at the end of a crawl of a few thousand pages).
  std::unordered_map<const TTreeEntry*, std::pair<int, int>> spans;  // folder: first, last row
  std::vector<const TTreeEntry*> folders;                            // in the order first met
  for (const TTreeEntry* entry : entries) {
    const auto [at, added] = spans.try_emplace(entry->Parent, entry->Index, entry->Index);
    if (added) {
      folders.push_back(entry->Parent);
      continue;
    }
    at->second.first = std::min(at->second.first, entry->Index);
    at->second.second = std::max(at->second.second, entry->Index);
  }
  for (const TTreeEntry* folder : folders) {
    const auto [first, last] = spans[folder];
    const QModelIndex parent = IndexOf(folder);
    emit dataChanged(index(first, 0, parent), index(last, 0, parent), {Qt::DisplayRole, Qt::DecorationRole});
  }
}

void SiteTreeModel::SetCoalesceInterval(int milliseconds) { Changes_.SetInterval(milliseconds); }

void SiteTreeModel::FlushChanges() { Changes_.Flush(); }

TTreeEntry* SiteTreeModel::EntryOf(const QModelIndex& index) {
  return index.isValid() ? static_cast<TTreeEntry*>(index.internalPointer()) : nullptr;
}

QModelIndex SiteTreeModel::IndexOf(const TTreeEntry* entry) const {
  if (!entry) return {};
  return createIndex(entry->Index, 0, const_cast<TTreeEntry*>(entry));
}

QModelIndex SiteTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (const TTreeEntry* p = EntryOf(parent)) {
    if (row >= p->Count()) return {};
    return createIndex(row, 0, p->Child(row));
  }
  if (row >= static_cast<int>(Tree_.TopLevel().size())) return {};
  return createIndex(row, 0, Tree_.TopLevel()[static_cast<size_t>(row)].get());
}

QModelIndex SiteTreeModel::parent(const QModelIndex& child) const {
  const TTreeEntry* entry = EntryOf(child);
  return entry ? IndexOf(entry->Parent) : QModelIndex();
}

int SiteTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  if (const TTreeEntry* p = EntryOf(parent)) return p->Count();
  return static_cast<int>(Tree_.TopLevel().size());
}

int SiteTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool SiteTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QString SiteTreeModel::ShownCaption(const std::string& caption) {
  if (caption.size() <= kMaxShownCaption) return QString::fromStdString(caption);
  // Its beginning and its end, so that a row stays as wide as a long name.
  const QString text = QString::fromStdString(caption);
  const qsizetype half = static_cast<qsizetype>(kMaxShownCaption / 2);
  return text.left(half) + QChar(0x2026) + text.right(half);
}

QVariant SiteTreeModel::data(const QModelIndex& index, int role) const {
  const TTreeEntry* entry = EntryOf(index);
  if (!entry) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return ShownCaption(entry->Caption);
    case Qt::ToolTipRole:
      // The whole of a caption that is shown shortened (the rest of a very deep path).
      return entry->Caption.size() > kMaxShownCaption ? QString::fromStdString(entry->Caption.substr(0, 4096))
                                                      : QVariant();
    case Qt::DecorationRole:
      return NodeIcon(TreeIconIndex(entry, false));
    case SelectedIconRole:
      return NodeIcon(TreeIconIndex(entry, true));
    default:
      return {};
  }
}

Qt::ItemFlags SiteTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void SiteTreeModel::TreeAboutToReset() {
  // Entries are about to go: collected changes would point at freed entries.
  Changes_.BeginReset([this] { beginResetModel(); });
}

void SiteTreeModel::TreeReset() {
  Changes_.EndReset([this] { endResetModel(); });
}

void SiteTreeModel::EntryAboutToBeAdded(TTreeEntry* parent, int row) { beginInsertRows(IndexOf(parent), row, row); }

void SiteTreeModel::EntryAdded(TTreeEntry* entry) {
  endInsertRows();
  // A parent that gains its first child changes its icon (an empty entry becomes a folder).
  if (entry->Parent && entry->Parent->Count() == 1) EntryChanged(entry->Parent);
}

void SiteTreeModel::EntryChanged(TTreeEntry* entry) {
  if (!entry) return;
  // A folder shows the icon of its "index.html" page.
  if (entry->Parent && !entry->Parent->Node && SameText(entry->Caption, "index.html")) MarkChanged(entry->Parent);
  MarkChanged(entry);
}

void SiteTreeModel::MarkChanged(TTreeEntry* entry) { Changes_.Add(entry); }

}  // namespace gui
