#pragma once
// A table model over a TQuery for the grids: chosen columns with their titles, rows as the query
// holds them. An editable model writes each committed cell through Edit/Post at once, so a change
// never waits in a half-edited row; a value that cannot be stored is refused (OnError gets the
// message, for the window to show) and the row keeps its old value.

#include "platform/TQuery.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPair>

struct TGridColumn
{
    QString FieldName;
    QString Title; // the field name when empty
};

class TQueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TQueryModel(TQuery *query, QList<TGridColumn> columns, bool editable, QObject *parent = nullptr);

    TQuery *Query() const { return FQuery; }
    std::function<void(const QString &message)> OnError;
    // The field shown in a column, or nullptr when the query does not have it (yet).
    TField *ColumnField(int column) const;
    // Codes of a column shown with their meaning: a cell holding a key shows "key – meaning" (also
    // as its tooltip), the column's header tooltip lists them all. The stored value is unchanged
    // and is what editing and EditRole see.
    void SetValueTexts(const QString &fieldName, const QList<QPair<QString, QString>> &texts);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    TQuery *FQuery;
    QList<TGridColumn> FColumns;
    bool FEditable;
    QHash<QString, QList<QPair<QString, QString>>> FValueTexts; // by field name, in the order given

    QString ValueText(int column, const QString &value) const;
};
