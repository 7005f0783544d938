#pragma once

#include <QDialog>

// "About": product name, version and the maker's web site.
class TAboutBox final : public QDialog {
    Q_OBJECT
public:
    static inline const QString WebSite = QStringLiteral("https://telvoran.example.com/");

    explicit TAboutBox(QWidget *parent = nullptr);
};
