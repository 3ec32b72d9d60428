// Stand-in for Druvet, the outside backup program that carries out the storage plans. It is not
// the product: it only speaks the client's line protocol on 127.0.0.1 so that the client can
// start, drive, stop and kill it.
//
// Usage: Druvet <user> <TimeRecord|NoTimeRecord> [--port=N] [--hang-on-quit]
//   --port=N        listen on port N instead of 9800
//   --hang-on-quit  test control: answer the quit command but never end (the client must kill it)
//   --no-listen     test control: run without accepting connections
//   --record=FILE   test control: append every line received, as received, to FILE (flushed at
//                   once), so that a test reads exactly what the client sent
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include <cstdio>

namespace
{
struct Options
{
    quint16 port = 9800;
    bool hangOnQuit = false;
    bool timed = false;
    bool noListen = false;
    QString recordPath;
};

Options ParseOptions(const QStringList& args)
{
    Options options;
    for (const QString& arg : args.mid(1))
    {
        if (arg.startsWith(QLatin1String("--port=")))
        {
            bool ok = false;
            const uint port = arg.mid(7).toUInt(&ok);
            if (ok && port > 0 && port < 65536)
            {
                options.port = static_cast<quint16>(port);
            }
        }
        else if (arg == QLatin1String("--hang-on-quit"))
        {
            options.hangOnQuit = true;
        }
        else if (arg.startsWith(QLatin1String("--record=")))
        {
            options.recordPath = arg.mid(9);
        }
        else if (arg == QLatin1String("--no-listen"))
        {
            options.noListen = true;
        }
        else if (arg == QLatin1String("TimeRecord"))
        {
            options.timed = true;
        }
    }
    return options;
}

// The reply to one command line; empty for a line that is not a command.
QByteArray ReplyTo(const QByteArray& line)
{
    static const QByteArray known[] = {"qprocess::start\n", "qprocess::pause\n", "qprocess::resum\n",
                                       "qprocess::quite\n", "qprocess::restart\n"};
    for (const QByteArray& word : known)
    {
        if (line == word)
        {
            return word;
        }
    }
    return QByteArray();
}
} // namespace

int main(int argc, char* argv[])
{
    // Nothing here ends it with a client that crashes or is killed: as for the program it stands
    // for, the client that starts it sees to that.
    QCoreApplication app(argc, argv);
    const Options options = ParseOptions(QCoreApplication::arguments());
    if (options.noListen)
    {
        return QCoreApplication::exec();
    }
    QFile record;
    if (!options.recordPath.isEmpty())
    {
        record.setFileName(options.recordPath);
        if (!record.open(QIODevice::WriteOnly | QIODevice::Append))
        {
            std::fprintf(stderr, "Druvet: cannot open the record file\n");
            return 2;
        }
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, options.port))
    {
        std::fprintf(stderr, "Druvet: cannot listen on 127.0.0.1:%u\n", options.port);
        return 2;
    }
    std::fprintf(stderr, "Druvet: listening on 127.0.0.1:%u (%s)\n", options.port,
                 options.timed ? "timed recording" : "no timed recording");

    QObject::connect(&server, &QTcpServer::newConnection, &app,
                     [&]
                     {
                         while (QTcpSocket* socket = server.nextPendingConnection())
                         {
                             QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                              &QObject::deleteLater);
                             QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                              [socket, &options, &record]
                                              {
                                                  while (socket->canReadLine())
                                                  {
                                                      const QByteArray line = socket->readLine(256);
                                                      if (record.isOpen())
                                                      {
                                                          record.write(line);
                                                          record.flush();
                                                      }
                                                      const QByteArray reply = ReplyTo(line);
                                                      if (reply.isEmpty())
                                                      {
                                                          continue;
                                                      }
                                                      socket->write(reply);
                                                      socket->flush();
                                                      if (reply == "qprocess::quite\n" && !options.hangOnQuit)
                                                      {
                                                          socket->waitForBytesWritten(1000);
                                                          QCoreApplication::exit(0);
                                                      }
                                                  }
                                              });
                         }
                     });
    return QCoreApplication::exec();
}
