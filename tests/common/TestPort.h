// A port on 127.0.0.1 for a program a test starts that listens on a port it is given. The port is
// found free and released before the program binds it, so it is taken below the kernel's
// ephemeral range: a port handed out for "any port" or as the source port of a connection, which
// the other tests of a parallel run make all the time, can never land on it in between.
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace TestPort
{
inline quint16 Free()
{
    int low = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
    {
        bool ok = false;
        const int read = range.readAll().simplified().split(' ').value(0).toInt(&ok);
        if (ok && read > 11000)
            low = read;
    }
    // Above the ports of well-known services, below the ephemeral range.
    constexpr int kFirst = 10000;
    for (int tries = 0; tries < 200; ++tries)
    {
        const quint16 port = quint16(QRandomGenerator::global()->bounded(kFirst, low));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
} // namespace TestPort
