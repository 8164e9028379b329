#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velmar {

// The rows of the playlist view: per row only its four cell texts, answered
// on demand; no item object per row. The playing/paused mark is one current
// index with one image, shown through kMarkRole. Row editing is on the
// user-interface thread; the mark and the row count may be read and set from
// any thread (the toolkit's notification step runs on the player thread), so
// those go through mutex_, and change signals are sent on the model's thread.
class CPlaylistModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kMarkRole = Qt::UserRole + 1;

    explicit CPlaylistModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;

    // Any thread.
    std::int32_t Count() const;
    std::int32_t Image(std::int32_t row) const;
    void SetImage(std::int32_t row, std::int32_t image);
    void RefreshRow(std::int32_t row);

    // User-interface thread.
    std::int32_t Insert(std::int32_t row, std::int32_t image);
    // `count` rows at `first` as one change; answers where they went
    // (nothing happens for count <= 0).
    std::int32_t InsertRun(std::int32_t first, std::int32_t count, std::int32_t image);
    void Remove(std::int32_t row);
    void RemoveRun(std::int32_t first, std::int32_t count);
    void Clear();
    void SetText(std::int32_t row, int column, const QString& text);
    // Every column but the first (the mark's) of the rows from first on, as
    // one change; rows past the last are ignored.
    using Texts = std::array<QString, kColumns>;
    void SetTextRun(std::int32_t first, std::vector<Texts> rows);
    QString Text(std::int32_t row, int column) const;
    void InsertHeader(int column, const QString& header);
    void RemoveHeaders();
    void SetAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment ColumnAlignment(int column) const;

private:
    void NotifyRow(int row);

    mutable std::mutex mutex_;  // guards rows_' size, markRow_ and markImage_
    std::vector<Texts> rows_;
    std::int32_t markRow_ = -1;
    std::int32_t markImage_ = 0;
    std::vector<std::pair<QString, Qt::Alignment>> headers_;
};

}  // namespace velmar
