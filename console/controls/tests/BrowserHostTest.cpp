// The browser host over local report files: one control per ShowBrowser, pictures from the
// document's own folder only, nothing fetched from the network.
#include "MSIEWindow.h"
#include "ScriptedPrompts.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class BrowserHostTest : public ::testing::Test
{
protected:
    BrowserHostTest()
    {
        fs::create_directories(folder / "report");
        pane.resize(400, 300);
        host.Create(QRect(0, 0, 400, 300), &pane);
    }
    ~BrowserHostTest() override { fs::remove_all(folder); }

    void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    void Picture(const fs::path& path, QColor colour)
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(colour);
        image.save(QString::fromStdString(path.string()), "PNG");
    }
    // Whether the browser's picture holds the colour somewhere.
    bool Shows(QColor colour)
    {
        const QImage shot = host.GetBrowser()->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == colour) return true;
        return false;
    }

    fs::path folder = fs::temp_directory_path() / "browser";
    CScriptedPrompts prompts;
    QWidget pane;
    CMSIEWindow host;
};

TEST_F(BrowserHostTest, ShowBrowserMakesOneControlUntilClosed)
{
    host.Navigate("/nowhere");
    host.Print();
    host.Invalidate(true);
    EXPECT_EQ(host.GetBrowser(), nullptr);
    host.ShowBrowser();
    CMSIEContainer* first = host.GetBrowser();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), "1000");
    host.resize(300, 200);
    host.ShowBrowser();
    EXPECT_EQ(host.GetBrowser(), first);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(host.findChildren<CMSIEContainer*>().size(), 1);
    host.CloseBrowser();
    EXPECT_EQ(host.GetBrowser(), nullptr);
    EXPECT_FALSE(host.isVisible());
    host.ShowBrowser();
    EXPECT_NE(host.GetBrowser(), nullptr);
    EXPECT_EQ(host.findChildren<CMSIEContainer*>().size(), 1);
}

TEST_F(BrowserHostTest, PicturesComeOnlyFromTheReportsFolderAndNeverFromTheNetwork)
{
    // A listener that counts whether anyone asked for the network picture.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));

    Picture(folder / "report" / "chart.png", Qt::red);
    Picture(folder / "outside.png", Qt::green);
    Write(folder / "report" / "CKReport_1",
          "<html><body><h1>Terminals</h1><img src=\"chart.png\"><img src=\"../outside.png\">"
          "<img src=\"http://127.0.0.1:" + port + "/net.png\"><img src=\"file://" + (folder / "outside.png").string() +
              "\"></body></html>");
    host.ShowBrowser();
    host.Navigate((folder / "report" / "CKReport_1").string());
    ASSERT_TRUE(host.GetBrowser()->HasDocument());
    EXPECT_NE(host.GetBrowser()->toPlainText().indexOf("Terminals"), -1) << "shown as HTML without an extension";
    EXPECT_TRUE(Shows(Qt::red));
    EXPECT_FALSE(Shows(Qt::green));
    QTest::qWait(100);
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
    ::close(listener);

    // A link out of the folder is not followed; one inside is.
    Write(folder / "report" / "page2.html", "<p>second</p>");
    host.GetBrowser()->anchorClicked(QUrl("../outside.png"));
    EXPECT_TRUE(host.GetBrowser()->source().toLocalFile().endsWith("CKReport_1"));
    host.GetBrowser()->anchorClicked(QUrl("page2.html"));
    EXPECT_TRUE(host.GetBrowser()->source().toLocalFile().endsWith("page2.html"));
    // Only local files are shown.
    host.Navigate("http://127.0.0.1:" + port + "/x");
    EXPECT_TRUE(host.GetBrowser()->source().toLocalFile().endsWith("page2.html"));
}

TEST_F(BrowserHostTest, PrintGoesThroughThePrinterDialogOnceADocumentIsShown)
{
    host.ShowBrowser();
    host.Print();
    Write(folder / "report" / "CKReport_2", "<p>printed</p>");
    host.Navigate((folder / "report" / "CKReport_2").string());
    const fs::path pdf = folder / "out.pdf";
    prompts.ExpectPrinter(pdf.string());
    host.Print();
    EXPECT_GT(fs::file_size(pdf), 0u);
    prompts.ExpectPrinter(std::nullopt);
    host.Print();
}

}  // namespace
