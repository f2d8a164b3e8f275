// The least a Qt Widgets program with the suite's frame elements does at
// start-up: a maximised main window with an MDI area, a toolbar of five
// captioned buttons and a File menu, and nothing else. The start-up
// benchmark times it beside the suite and the peer to show how much of the
// suite's start-up is Qt's own.

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Qt floor"));
    window.setCentralWidget(new QMdiArea(&window));
    QToolBar* bar = window.addToolBar(QStringLiteral("Tools"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QPixmap picture(32, 32);
    picture.fill(Qt::darkCyan);
    for (const char* caption : {"Scrivo", "PictureEdit", "Clip", "Notes", "Timer "})
        bar->addAction(QIcon(picture), QString::fromLatin1(caption));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("&Exit"));
    // The whole screen, as the suite takes it where no window manager
    // maximises: a smaller window would draw, and hold, a smaller surface.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
    return QApplication::exec();
}
