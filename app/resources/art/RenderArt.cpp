// Build-time tool: renders the program's SVG artwork to PNG files.
// Usage: velmar_render_art IN.svg OUT.png WIDTH HEIGHT [IN OUT W H ...]
// Runs on the offscreen platform (text in the artwork needs the font database).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || (args.size() - 1) % 4 != 0) {
        std::fprintf(stderr, "usage: velmar_render_art IN.svg OUT.png WIDTH HEIGHT ...\n");
        return 2;
    }
    for (qsizetype i = 1; i + 3 < args.size(); i += 4) {
        QSvgRenderer renderer(args[i]);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "velmar_render_art: cannot read %s\n", qPrintable(args[i]));
            return 1;
        }
        const int width = args[i + 2].toInt();
        const int height = args[i + 3].toInt();
        if (width <= 0 || height <= 0) {
            std::fprintf(stderr, "velmar_render_art: bad size for %s\n", qPrintable(args[i]));
            return 2;
        }
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, width, height));
        }
        if (!image.convertToFormat(QImage::Format_ARGB32).save(args[i + 1], "PNG")) {
            std::fprintf(stderr, "velmar_render_art: cannot write %s\n", qPrintable(args[i + 1]));
            return 1;
        }
    }
    return 0;
}
