/*
 * A background thread runs Serve on a listening socket bound to a port the system chose, while
 * test threads read Url and LastRequest. Serve handles one connection at a time, polling the
 * listener with a 50 ms timeout so the destructor's stop_ flag is noticed. request_ is shared
 * between the two threads under mutex_, whereas held_ is touched only by the server thread until
 * the destructor has joined it.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 for the tests that make real requests. It
// answers every request with one fixed status and body, or, when silent,
// accepts connections and never answers. It keeps the text of the last
// request it read.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mirovane::testing {

class HttpServer {
public:
    // Used for every response; when silent is set, status and body are ignored.
    struct Reply {
        int status = 200;
        std::string body;
        bool silent = false;
    };

    // Leaving the port 0 in the zeroed address lets the system pick a free one, which getsockname
    // reads back. The thread starts last, so Serve sees a ready listener and port.
    explicit HttpServer(Reply reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot start the test HTTP server");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // Join waits up to 50 ms for an idle poll, or up to 2 s if a request read is in progress. Held
    // sockets are closed only after the join, since held_ belongs to the server thread.
    ~HttpServer() {
        stop_ = true;
        thread_.join();
        for (int fd : held_) ::close(fd);
        ::close(listener_);
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::string Url(const std::string& path = "/download/ver/mirovane.txt") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy taken under the lock. It is empty or partial if a client sent nothing or
    // stopped before the blank line.
    std::string LastRequest() const {
        std::lock_guard lock(mutex_);
        return request_;
    }

    // An address where nothing listens: a port that was just given up.
    static std::string ClosedPortUrl() {
        // Binding port 0 yields a free port. It is closed without ever listening, so connecting
        // there is refused unless another socket takes the port meanwhile.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/download/ver/mirovane.txt";
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // Timeouts and errors just go round again to check stop_.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[1024];
            // Reads only up to the blank line ending the headers; any request body is left unread.
            // The read also stops after 2 s without data, on end of file or on an error.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0) break;
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                request_ = request;
            }
            if (reply_.silent) {
                // The socket is not closed here, so the client waits with no reply.
                held_.push_back(client);  // open, unanswered, until the server ends
                continue;
            }
            // The reason phrase is always "Reply". Connection: close matches the socket being
            // closed after sending.
            const std::string response =
                "HTTP/1.1 " + std::to_string(reply_.status) +
                " Reply\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reply_.body.size()) +
                "\r\nConnection: close\r\n\r\n" + reply_.body;
            for (size_t sent = 0; sent < response.size();) {
                // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE; any
                // failed send ends the loop.
                const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::close(client);
        }
    }

    Reply reply_;
    int listener_ = -1;
    int port_ = 0;
    // Written by the destructor's thread and read by Serve.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> held_;
    // mutable so that the const LastRequest can lock it.
    mutable std::mutex mutex_;
    std::string request_;
};

}  // namespace mirovane::testing
