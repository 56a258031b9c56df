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
    // The signal carries only a row number, so the whole row is repainted.
    connect(FQuery, &TQuery::RecordChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
}

TField *TQueryModel::ColumnField(int column) const
{
    if (column < 0 || column >= FColumns.size())
        return nullptr;
    return FQuery->FindField(FColumns.at(column).FieldName);
}

void TQueryModel::SetValueTexts(const QString &fieldName, const QList<QPair<QString, QString>> &texts)
{
    FValueTexts.insert(fieldName, texts);
    // With no rows there is no valid first or last index to announce.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString TQueryModel::ValueText(int column, const QString &value) const
{
    // The column is not checked here; data() calls this only after ColumnField has accepted it.
    // With the pair ("2", "Closed"), the value "2" becomes "2 – Closed"; the first matching pair
    // wins.
    for (const auto &text : FValueTexts.value(FColumns.at(column).FieldName))
        if (text.first == value)
            return value + QStringLiteral(" – ") + text.second;
    return value;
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
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return QVariant();
    const TField *f = ColumnField(index.column());
    if (!f)
        return QVariant();
    // Value() reads any row without moving the cursor, so painting does not post an edit in
    // progress, as navigating would.
    const QString text = TField::DisplayText(FQuery->Value(index.row(), f->Index()));
    if (role == Qt::EditRole)
        return text;
    const QString shown = ValueText(index.column(), text);
    if (role == Qt::ToolTipRole && shown == text)
        return QVariant();
    return shown;
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= FColumns.size())
        return QVariant();
    const TGridColumn &c = FColumns.at(section);
    if (role == Qt::DisplayRole)
        return c.Title.isEmpty() ? c.FieldName : c.Title;
    QStringList legend;
    for (const auto &text : FValueTexts.value(c.FieldName))
        legend << text.first + QStringLiteral(" – ") + text.second;
    return legend.isEmpty() ? QVariant() : QVariant(legend.join(QLatin1Char('\n')));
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
            OnError(QStringLiteral("Valor não gravado em \"%1\": %2")
                        .arg(headerData(index.column(), Qt::Horizontal).toString(), e.Message()));
        return false;
    }
}
