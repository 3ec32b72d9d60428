// Stand-in for a DNS name server: answers A questions over UDP with A and CNAME records set per name,
// and can be told to stay silent, delay, send garbage, answer with a wrong id or question, answer from
// the wrong source, or answer with no records or a bad record length.
#pragma once

#include "DatagramPeer.h"

#include <map>
#include <string>
#include <vector>

namespace zelkpeers
{
class DnsPeer : public DatagramPeer
{
public:
    enum class Mode
    {
        Answer,        // the records of the name
        Silent,        // nothing
        Garbage,       // a few random-looking bytes
        WrongId,       // a correct answer with another id
        WrongQuestion, // a correct answer for another name
        NoRecords,     // answer count 0
        BadLength,     // the A record with a data length of 6
        WrongSource,   // a correct answer from the second socket
        Twice,         // the answer, then a second one with the same id naming 127.0.0.99
    };
    struct Record
    {
        bool cname = false;
        std::string value; // dotted address, or the target name of a CNAME
    };

    ~DnsPeer() override { stop(); }

    // A name answered with an A record.
    void setAddress(const std::string& name, const std::string& address);
    // A name answered with a CNAME to target, followed by the A record of target.
    void setCname(const std::string& name, const std::string& target, const std::string& address);
    void setMode(Mode mode);
    void setDelayMs(int ms);
    // The names asked so far, in order.
    std::vector<std::string> questions() const;

    // A complete answer for a query (exposed for the parser tests and the fuzz seeds).
    static std::vector<uint8_t> buildAnswer(const uint8_t* query, size_t length,
                                            const std::vector<std::pair<std::string, Record>>& records);
    // The name of the question of a query; empty for a malformed one.
    static std::string questionName(const uint8_t* query, size_t length, size_t* end = nullptr);

protected:
    void onDatagram(const uint8_t* data, size_t length, const sockaddr_in& from) override;

private:
    std::map<std::string, std::vector<std::pair<std::string, Record>>> mRecords;
    Mode mMode = Mode::Answer;
    int mDelayMs = 0;
    std::vector<std::string> mQuestions;
};
} // namespace zelkpeers
