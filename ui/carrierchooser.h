#pragma once

#include <QToolButton>

class QAction;

// Where channel APKs carry their channel, chosen beside the channel's <meta-data> name: the
// manifest, one or more signing-block formats, or both. A button that shows the choice and
// opens a menu of the carriers, one check each; at least one stays checked.
class VaruCarrierChooser : public QToolButton
{
    Q_OBJECT

public:
    explicit VaruCarrierChooser(QWidget *parent = nullptr);

    // "meta-data,block-json", as settings store it; never empty.
    QString carriers() const;
    // An empty or unreadable text chooses meta-data.
    void setCarriers(const QString &carriers);
    // Whether the manifest is among them (then the <meta-data> name is needed).
    bool metaData() const;

signals:
    void sigCarriersChanged(const QString &carriers);

private slots:
    void onToggled();

private:
    void showChoice();

    QList<QAction *> mActions;
};
