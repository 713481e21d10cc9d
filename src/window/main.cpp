#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Kalvory - pH Calibration Tool"));
  // 11745 x 8010 twips at 15 twips a pixel.
  window.setFixedSize(783, 534);
  window.show();
  return QApplication::exec();
}
