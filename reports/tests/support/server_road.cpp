// The report runner's road through the action server: password, signed-on client, ticket.
#include <memory>
#include <random>

#include "actionserver/tests/serverfixture.h"
#include "reports/tests/support/report_runner.h"

namespace {

// The ticket fills bytes 54 to 85, so a reply shorter than 86 bytes holds no whole ticket and
// counts as a failure.
constexpr size_t kTicketOffset = 54;  // the message of a script-layout action reply
constexpr size_t kTicketSize = 32;

std::string RandomText() {
  std::random_device device;
  std::string text;
  for (int i = 0; i < 4; ++i) text += std::to_string(device());
  return text;
}

// A client signed on as the user and the ticket it asked for.
std::unique_ptr<Client> SignedOnClient(const ServerRoad& road, std::string* ticket) {
  const std::string password = RandomText();
  // The password is set before the sign-on that uses it. It is handed over here with a newline at
  // its end, while SignOn gets it without one.
  if (!SetUserPassword(road.company, road.user, password + "\n")) return nullptr;
  auto client = std::make_unique<Client>(road.port);
  if (!client->SignOn(road.user, password)) return nullptr;
  const std::vector<uint8_t> reply = client->Action("TK", "");
  if (reply.size() < kTicketOffset + kTicketSize) return nullptr;
  // The explicit length takes all 32 bytes, even if one of them is zero.
  ticket->assign(reinterpret_cast<const char*>(reply.data() + kTicketOffset), kTicketSize);
  return client;
}

}  // namespace

// The client is a local here, so it is destroyed only after RunReport has returned, except in the
// Closed case.
ReportOutput RunReportOnServer(const std::string& program, const ServerRoad& road, const std::vector<std::string>& args,
                               const std::vector<std::string>& environment) {
  std::string ticket;
  std::unique_ptr<Client> client = SignedOnClient(road, &ticket);
  // A failed set-up gives the default output: not completed and exit status -1.
  if (client == nullptr) return {};
  // Destroys the client before the report starts but keeps the ticket text it obtained.
  if (road.ticket == ServerRoad::Ticket::Closed) client.reset();
  // Keeps the right length, 32 characters, so only the content differs from a live ticket.
  if (road.ticket == ServerRoad::Ticket::Wrong) ticket = std::string(kTicketSize, '0');
  std::vector<std::string> env = {"ServerHost=127.0.0.1",
                                  "TCPPort=" + std::to_string(road.port),
                                  "UserKey=" + road.entity + "08" + road.user,
                                  "Authority=" + std::to_string(road.authority),
                                  "TARVO_HEADLESS=1",
                                  "TARVO_CLOCK=2021-03-17 10:00:00 stopped"};
  // For None the variable is left out altogether, not set to an empty value.
  if (road.ticket != ServerRoad::Ticket::None) env.push_back("SignOnTicket=" + ticket);
  env.insert(env.end(), environment.begin(), environment.end());
  return RunReport(program, args, env);
}
