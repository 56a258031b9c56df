#include "platform/TQueryModel.h"

TQueryModel::TQueryModel(TQuery *query, QList<TGridColumn> columns, bool editable, QObject *parent)
    : QAbstractTableModel(parent), FQuery(query), FColumns(std::move(columns)), FEditable(editable)
{
    connect(FQuery, &TQuery::Opened, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(FQuery, &TQuery::Closed, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(FQuery, &TQuery::RecordChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
}

TField *TQueryModel::ColumnField(int column) const
{
    if (column < 0 || column >= FColumns.size())
        return nullptr;
    return FQuery->FindField(FColumns.at(column).FieldName);
}

int TQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !FQuery->Active() ? 0 : FQuery->RecordCount();
}

int TQueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const TField *f = ColumnField(index.column());
    if (!f)
        return QVariant();
    const QVariant v = FQuery->Value(index.row(), f->Index());
    return TField::DisplayText(v);
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= FColumns.size())
        return QVariant();
    const TGridColumn &c = FColumns.at(section);
    return c.Title.isEmpty() ? c.FieldName : c.Title;
}

Qt::ItemFlags TQueryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (FEditable && index.isValid() && !FQuery->ReadOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TQueryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!FEditable || role != Qt::EditRole || !index.isValid())
        return false;
    TField *f = ColumnField(index.column());
    if (!f)
        return false;
    if (TField::DisplayText(FQuery->Value(index.row(), f->Index())) == value.toString())
        return false;
    try {
        FQuery->SetRecNo(index.row() + 1);
        FQuery->Edit();
        f->SetValue(value);
        FQuery->Post();
        return true;
    } catch (const Exception &e) {
        FQuery->Cancel();
        if (OnError)
            OnError(e.Message());
        return false;
    }
}
