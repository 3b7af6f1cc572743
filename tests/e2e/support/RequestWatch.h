#pragma once

#include "Link.h"
#include "THart6Com.h"
#include "ui_THart6Com.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <cstddef>
#include <functional>
#include <vector>

namespace lw::test {

// Sees every request the window sends through its echo line in the log. The callback runs
// inside the transaction, right after the frame has been written.
class RequestWatch {
public:
    struct Request {
        int command = -1;
        std::size_t wireBytes = 0; // preambles and frame
        std::size_t previousReplyBytes = 0; // the last good reply before it, without preambles
    };

    RequestWatch(THart6Com& window, std::function<void(const Request&)> onRequest)
    {
        QPlainTextEdit* memo = window.Form().Memo1;
        connection_ = QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&window, memo, onRequest, this] {
            const QString line = memo->document()->lastBlock().text();
            if (!line.contains(QStringLiteral("*FF ")) || memo->document()->blockCount() == lastBlockCount_)
                return;
            lastBlockCount_ = memo->document()->blockCount();
            const Link& link = window.GetLink();
            const auto frame = link.Frame();
            Request r;
            if (frame.size() > 6)
                r.command = frame[0] == 0x82 ? frame[6] : frame[2];
            r.wireBytes = static_cast<std::size_t>(link.Preambles()) + frame.size();
            r.previousReplyBytes = link.Reply().size();
            requests.push_back(r);
            if (onRequest)
                onRequest(r);
        });
    }

    ~RequestWatch() { QObject::disconnect(connection_); }
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

    std::vector<int> Commands() const
    {
        std::vector<int> out;
        for (const auto& r : requests)
            out.push_back(r.command);
        return out;
    }

    std::vector<Request> requests;

private:
    int lastBlockCount_ = -1;
    QMetaObject::Connection connection_;
};

} // namespace lw::test
