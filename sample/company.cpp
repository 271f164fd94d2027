// Harbour Joinery Pty Ltd: a small joinery that quotes and builds joinery jobs, keeps stock
// of timber and hardware, takes sales orders, invoices debtors, buys from creditors and
// pays a small staff. Group "HJ", company "01"; current period March 2021.
#include "sample/company.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The entity records are written under unless a call to Write names another.
const char kEntity[] = "HJ01";
const char kPeriod[] = "202103";
// Indexed by month less one: January is kPeriods[0]. Documents are dated in these three months
// only.
const char* const kPeriods[] = {"202101", "202102", "202103"};

// Day number of a date: 1 is 1 January 1900.
int32_t DayNumber(int year, int month, int day) {
  // Counts days with the year starting in March, which puts the leap day last and keeps it out of
  // the month sum. January and February therefore belong to the year before.
  auto civil = [](int y, int m, int d) {
    y -= m <= 2;
    const int era = y / 400;
    const int yoe = y - era * 400;
    // The month term is the days before that month, counted from March: April gives (153 * 1 + 2)
    // / 5 = 31.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  };
  // Only the difference of the two counts matters, and the 1 added makes 1 January 1900 day 1. For
  // 17 March 2021 it is 738171 - 693901 + 1 = 44271.
  return civil(year, month, day) - civil(1900, 1, 1) + 1;
}

// A fixed-seed generator so the company is the same on every run.
class Dice {
 public:
  // Both ends are included and high must not be below low. Each roll moves the state on, so
  // adding, removing or reordering a roll changes the quantities and amounts rolled after it.
  int Roll(int low, int high) {
    // The unsigned product wraps at 64 bits, which is the generator's modulus. The low bits of
    // such a generator repeat quickly, so the result is taken from the top 31.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return low + static_cast<int>((state_ >> 33) % static_cast<uint64_t>(high - low + 1));
  }

 private:
  uint64_t state_ = 2021031710;
};

// Amounts are added up as whole cents and become doubles only when a record is filled, so the sums
// carry no rounding error.
double Money(int64_t cents) { return static_cast<double>(cents) / 100.0; }

// Makes the keys of the larger scales: copy 0 keeps "BAYSIDE" and copy 1 becomes "BAYSIDE1".
// Records that refer to one another have to use the same copy number.
std::string Serial(const std::string& base, int copy) {
  return copy == 0 ? base : base + std::to_string(copy);
}

struct Party {
  const char* key;
  const char* name;
  const char* street;
  const char* suburb;
};

// Jobs, Invoices and Orders pick a customer by a remainder of 12, so a row added or removed here
// means changing that number there too.
const Party kCustomers[] = {
    {"BAYSIDE", "Bayside Builders", "14 Wharf Street", "Port Melville"},
    {"COVE", "Cove Kitchens", "3 Anchor Lane", "Sandy Cove"},
    {"DUNMORE", "Dunmore Homes", "88 Ridge Road", "Dunmore"},
    {"ELLIS", "Ellis & Daughters", "21 Mill Street", "Port Melville"},
    {"FAIRLIGHT", "Fairlight Renovations", "7 Ocean Parade", "Fairlight"},
    {"GRANGE", "Grange Property Group", "101 Grange Avenue", "Northgate"},
    {"HARTLEY", "Hartley Architects", "5 Quay Street", "Port Melville"},
    {"IRONBARK", "Ironbark Constructions", "40 Timber Way", "Ironbark"},
    {"JETTY", "Jetty Cafe", "1 Jetty Road", "Sandy Cove"},
    {"KESTREL", "Kestrel School", "60 College Street", "Northgate"},
    {"LANTERN", "Lantern Hotel", "12 Harbour Street", "Port Melville"},
    {"MARINER", "Mariner Apartments", "230 Esplanade", "Fairlight"},
};

// Purchases and Jobs use the first four rows only; the last two get their name and creditor
// records with a zero balance.
const Party kSuppliers[] = {
    {"COASTTIM", "Coast Timber Supplies", "9 Sawmill Road", "Ironbark"},
    {"HARDWARE", "Harbour Hardware Wholesale", "55 Trade Street", "Northgate"},
    {"PANELCO", "Panelco Boards", "17 Factory Lane", "Dunmore"},
    {"FINISHES", "Fine Finishes Pty Ltd", "2 Lacquer Court", "Northgate"},
    {"FREIGHT", "Southern Freight", "80 Depot Road", "Port Melville"},
    {"TOOLS", "Tool Hire Centre", "31 Mill Street", "Port Melville"},
};

const Party kStaff[] = {
    {"ABROWN", "Alice Brown", "4 Gull Street", "Sandy Cove"},
    {"BNGUYEN", "Bao Nguyen", "19 Pier Road", "Port Melville"},
    {"CSMITH", "Chris Smith", "77 Hill Street", "Dunmore"},
    {"DPATEL", "Divya Patel", "8 Bay View", "Fairlight"},
    {"EJONES", "Evan Jones", "2 Creek Road", "Ironbark"},
};

struct Item {
  const char* code;
  const char* description;
  const char* unit;
  const char* group;
  int costCents;
  int priceCents;
};

// The generators index this table by a remainder of 20, so its length and that number go together.
// The order of rows decides which products a document gets. Costs and prices are multiples of 10
// cents, so a tenth of any goods sum is a whole number of cents.
const Item kProducts[] = {
    {"TOAK14019", "Tasmanian oak 140x19 per metre", "LM", "TIMBER", 1250, 2190},
    {"JARR9019", "Jarrah 90x19 per metre", "LM", "TIMBER", 1480, 2590},
    {"BBUTT6519", "Blackbutt 65x19 per metre", "LM", "TIMBER", 990, 1790},
    {"PINE9035", "Pine 90x35 per metre", "LM", "TIMBER", 420, 790},
    {"VASH4219", "Victorian ash 42x19 per metre", "LM", "TIMBER", 610, 1090},
    {"MERA9042", "Meranti 90x42 per metre", "LM", "TIMBER", 1130, 1990},
    {"MDF16", "MDF 16mm sheet 2400x1200", "EA", "PANELS", 3650, 5990},
    {"PLYMAR12", "Marine ply 12mm sheet", "EA", "PANELS", 9800, 15900},
    {"MELWH16", "White melamine 16mm sheet", "EA", "PANELS", 5400, 8900},
    {"HOOP18", "Hoop pine ply 18mm sheet", "EA", "PANELS", 11200, 17900},
    {"HINGESC", "Soft-close hinge pair", "PR", "HARDWARE", 560, 1190},
    {"RUNNER450", "Drawer runner 450mm pair", "PR", "HARDWARE", 1890, 3490},
    {"HANDLE128", "Bar handle 128mm", "EA", "HARDWARE", 420, 950},
    {"SCREW8G30", "Screws 8g 30mm box of 500", "BX", "HARDWARE", 1650, 2890},
    {"GLUEPVA4", "PVA glue 4 litre", "EA", "HARDWARE", 2400, 3990},
    {"DOWEL8", "Dowels 8mm bag of 100", "BG", "HARDWARE", 650, 1290},
    {"OILDAN1", "Danish oil 1 litre", "EA", "FINISHES", 2100, 3690},
    {"LACQ4", "Clear lacquer 4 litre", "EA", "FINISHES", 6900, 10900},
    {"STAINWAL1", "Walnut stain 1 litre", "EA", "FINISHES", 1900, 3290},
    {"SAND120", "Sandpaper 120 grit pack", "PK", "FINISHES", 890, 1690},
};

const char* const kGroups[][2] = {
    {"TIMBER", "Timber"}, {"PANELS", "Sheet panels"}, {"HARDWARE", "Hardware"}, {"FINISHES", "Finishes"}};

const char* const kJobs[][2] = {
    {"KITCHEN", "Kitchen fit-out"},   {"STAIR", "Staircase and balustrade"},
    {"BAR", "Hotel bar counter"},     {"LIBRARY", "School library shelving"},
    {"VANITY", "Bathroom vanities"},  {"DOORS", "Entrance doors"},
    {"DECK", "Deck and pergola"},     {"WARDROBE", "Built-in wardrobes"},
};

// The authority has to be a single digit, because Users turns it into one character.
struct User {
  const char* code;
  const char* name;
  int32_t authority;
  bool checkPage;
  bool ownSelections;  // report selections of the user's own; the others keep their ranges open
  const char* email;
};

const User kUsers[] = {
    {"MANAGER", "Margaret Hale", 9, false, true, "margaret@harbourjoinery.example"},
    {"CLERK", "Colin Reid", 5, false, false, "colin@harbourjoinery.example"},
    {"VIEWER", "Vera Long", 2, false, false, "vera@harbourjoinery.example"},
    {"CHECKER", "Chen Wu", 5, true, false, "chen@harbourjoinery.example"},
};

// The counter accounts the client's documents start on: one order each, no postings, and
// each with its own way of getting documents.
struct CounterAccount {
  const char* key;
  const char* name;
  const char* deliveryCode;
};

// The order matters: ClientRecords numbers the orders in turn and gives lines to the first
// account's order only.
const CounterAccount kCounterAccounts[] = {
    {"C101", "Cedar Point Cafe", "EMAIL"},
    {"C102", "Coastal Joinery Repairs", "FAX"},
    {"C103", "Curlew Bay Motel", "POST"},
    {"C104", "Cliffside Bakery", ""},
};

// Writes transactions and gathers their effect in maps of stock, balances and last sales, from
// which the product and party records are filled. The sink and manifest are held by reference and
// have to outlive the object.
class Company {
 public:
  Company(int scale, const RecordSink& sink, Manifest& manifest) : scale_(scale), sink_(sink), manifest_(manifest) {}

  // Products and Parties come after the loops because they write the totals those loops gather.
  // The order of the loops also fixes the sequence of dice rolls: every copy's purchases, jobs and
  // pay come before the first invoice, so changing it changes the data.
  void Make() {
    CompanyRecord();
    Users();
    for (const auto& group : kGroups) Write(SampleRecord("GroupMaster").Set("GroupCode", group[0]).Set("Name", group[1]).Set("Active", 1));
    TimeTypes();
    for (int copy = 0; copy < scale_; ++copy) {
      for (const Item& item : kProducts) stock_[Serial(item.code, copy)] = 0;
    }
    for (int copy = 0; copy < scale_; ++copy) {
      Purchases(copy);
      Jobs(copy);
      Payroll(copy);
    }
    for (int copy = 0; copy < scale_; ++copy) {
      Invoices(copy);
      Orders(copy);
    }
    Products();
    Parties();
    ClientRecords();
  }

 private:
  // Callers pass a temporary through its chained Set calls, and it dies when the statement ends. A
  // sink that wants the record later has to copy it.
  void Write(SampleRecord& record, const std::string& entity = kEntity) {
    ++manifest_.counts[record.definition().name];
    // The sink sees records in the order they are made, one call each, after the count has been
    // raised.
    sink_(entity, record);
  }

  // Entries of one account and period share their key (its last 8 characters blank, where
  // the ledger scans end); the index keeps equal keys in the order they were posted.
  void Post(const std::string& ledger, const std::string& account, const std::string& period, const char* code,
            const std::string& reference, int64_t cents, int32_t day, const std::string& payCycle = "") {
    // The sign carries the side of the entry, and callers post sets that add up to zero.
    Write(SampleRecord("LedgerEntry")
              .Set("Ledger", ledger).Set("Account", account).Set("Period", period)
              .Set("Code", code).Set("Reference", reference).Set("PayCycle", payCycle)
              .Set("Amount", Money(cents)).Set("Entered", day));
    // Keyed as "DEBTORS BAYSIDE" and summed over all periods, so a paid invoice leaves nothing
    // behind.
    manifest_.balances[ledger + " " + account] += cents;
  }

  void CompanyRecord() {
    // The last argument files this record under four blanks in place of HJ01. Its NameKey is that
    // of the name record written next.
    Write(SampleRecord("CompanyData")
              .Set("Group", "HJ").Set("Company", "01").Set("Name", "Harbour Joinery")
              .Set("NameKey", "HARBOUR").Set("Abn", "51824753556").Set("Period", kPeriod)
              .Set("Switch", "N").Set("Email", "accounts@harbourjoinery.example").Set("SalesPages", 4)
              .Set("FaxServer", "faxserver").Set("Option947", "N"),
          "    ");
    Write(SampleRecord("NameAddress")
              .Set("NameKey", "HARBOUR").Set("Name", "Harbour Joinery Pty Ltd").Set("Street", "2 Slipway Road")
              .Set("Suburb", "Port Melville").Set("State", "NSW").Set("Postcode", "2999").Set("Phone", "02 5550 1200"));
  }

  void Users() {
    for (const User& user : kUsers) {
      SampleRecord record("User");
      // Authority is stored as a character: 9 becomes "9".
      record.Set("UserCode", user.code).Set("Period", kPeriod).Set("WorkingDate", DayNumber(2021, 3, 17))
          .Set("FormFile", "tarvo.qfm").Set("Authority", std::string(1, static_cast<char>('0' + user.authority)))
          .Set("Email", user.email).Set("FullName", user.name);
      SampleRecord parameters("UserParameters");
      parameters.Set("UserCode", user.code).Set("FromPeriod", "202101").Set("ToPeriod", kPeriod)
          .Set("CheckPage", user.checkPage ? 1 : 0);
      // Both records have to be complete before they are written, as the selections are spread
      // over the two.
      if (user.ownSelections) OwnSelections(record, parameters);
      Write(record);
      Write(parameters);
    }
  }

  // A user's own report selections: the week, pay cycle, order and supplier on the User
  // record, and ranges, switches and label margins (millimetres) among the parameters.
  static void OwnSelections(SampleRecord& user, SampleRecord& parameters) {
    // These codes and ranges lie outside what this class makes: no product starts with T9 and no
    // customer falls between C900 and C999. They can thus be told apart from the company's own
    // data.
    user.Set("WeekEnding", "20210314").Set("PayCycle", "01").Set("OrderNumber", "PO1001").Set("Supplier", "TIMBERCO");
    parameters.Set("FromProduct", "T9").Set("ToProduct", "T9zzzzzzzzzzzzzz").Set("FromCustomer", "C900")
        .Set("ToCustomer", "C999").Set("BankAccount", "CASH AT BANK").Set("ShowDetail", "Y").Set("PriceNo", "1")
        .Set("ZeroBalances", "N").Set("ActiveOnly", "Y").Set("TopMargin", 5.0).Set("LeftMargin", 10.0)
        .Set("FromEmployee", "E900").Set("ToEmployee", "E999").Set("FromJob", "9000").Set("ToJob", "9099");
  }

  void TimeTypes() {
    const char* const types[][2] = {{"ORDINARY", "Ordinary hours"}, {"OVERTIME15", "Overtime time and a half"},
                                    {"OVERTIME20", "Overtime double time"}, {"LEAVE", "Annual leave"}};
    // Matched to the types above by position, so the two lists have to be kept in step.
    const double multipliers[] = {1.0, 1.5, 2.0, 1.0};
    for (int i = 0; i < 4; ++i) {
      Write(SampleRecord("Payroll_TimeType").Set("TimeType", types[i][0]).Set("Name", types[i][1]).Set("Multiplier", multipliers[i]));
    }
  }

  // Ten invoices a copy, going round four suppliers and three months. For n = 4 that is the first
  // supplier on 6 February with products 13, 14 and 15 of the table.
  void Purchases(int copy) {
    for (int n = 0; n < 10; ++n) {
      const Party& supplier = kSuppliers[n % 4];
      const std::string creditor = Serial(supplier.key, copy);
      char document[16];
      // The counter runs on across copies, so document numbers never repeat: the second copy
      // starts at P0000011.
      std::snprintf(document, sizeof document, "P%07d", ++purchaseNumber_);
      const int month = 1 + n % 3;
      const int32_t day = DayNumber(2021, month, 2 + n);
      int64_t goods = 0;
      for (int line = 1; line <= 3; ++line) {
        const Item& item = kProducts[(n * 3 + line) % 20];
        const std::string code = Serial(item.code, copy);
        const int quantity = dice_.Roll(20, 80);
        // Widening the cost first makes the multiplication 64-bit.
        const int64_t amount = int64_t{item.costCents} * quantity;
        goods += amount;
        // Adds to the stock that Products will write; Invoices takes from the same map.
        stock_[code] += quantity;
        char lineText[16];
        std::snprintf(lineText, sizeof lineText, "%06d", line);
        Write(SampleRecord("PurchaseInvoice_Line")
                  .Set("CreditorKey", creditor).Set("Document", document).Set("Line", lineText)
                  .Set("ProductCode", code).Set("Quantity", static_cast<double>(quantity)).Set("Unit", item.unit)
                  .Set("Amount", Money(amount)).Set("Description", item.description));
      }
      // Tax is a tenth of the goods: 100.00 of goods gives 10.00 tax and a total of 110.00.
      const int64_t tax = goods / 10;
      Write(SampleRecord("PurchaseInvoice_Total")
                .Set("CreditorKey", creditor).Set("Document", document).Set("InvoiceDate", day)
                .Set("Period", kPeriods[month - 1]).Set("Goods", Money(goods)).Set("Tax", Money(tax))
                .Set("Total", Money(goods + tax)));
      // The three entries cancel: for that total, -110.00 to the creditor, 100.00 to materials and
      // 10.00 to tax paid.
      Post("CREDITORS", creditor, kPeriods[month - 1], "53", document, -(goods + tax), day);
      Post("PURCHASES", "MATERIALS", kPeriods[month - 1], "53", document, goods, day);
      Post("GST", "PAID", kPeriods[month - 1], "53", document, tax, day);
      // Follows the ledger's sign, so an amount owed to a supplier is a negative balance.
      creditorBalance_[creditor] -= goods + tax;
    }
  }

  // Eight jobs a copy. Their purchase orders are only written as records: they move neither stock
  // nor a ledger, unlike purchase invoices.
  void Jobs(int copy) {
    for (int n = 0; n < 8; ++n) {
      const std::string job = Serial(kJobs[n][0], copy);
      const std::string customer = Serial(kCustomers[n % 12].key, copy);
      // The roll is in thousands of cents, so quotes run from 4,000.00 to 25,000.00 in steps of
      // 10.00. The last job is the only one with State 1.
      Write(SampleRecord("Job")
                .Set("JobCode", job).Set("Name", kJobs[n][1]).Set("CustomerKey", customer)
                .Set("Started", DayNumber(2021, 1, 4 + n)).Set("Quote", Money(int64_t{dice_.Roll(400, 2500)} * 1000))
                .Set("State", n == 7 ? 1 : 0));
      for (int line = 1; line <= 2; ++line) {
        char order[16], lineText[16];
        // The number moves on inside the loop, so a job's two lines carry different order numbers.
        std::snprintf(order, sizeof order, "PO%06d", ++purchaseOrder_);
        std::snprintf(lineText, sizeof lineText, "%06d", line);
        const Item& item = kProducts[(n + line * 5) % 20];
        const int quantity = dice_.Roll(5, 40);
        // The account is the job code with a J in front, as in "JKITCHEN".
        Write(SampleRecord("PurchaseOrder_Line")
                  .Set("OrderNumber", order).Set("Account", "J" + job).Set("Line", lineText)
                  .Set("CreditorKey", Serial(kSuppliers[n % 4].key, copy)).Set("ProductCode", Serial(item.code, copy))
                  .Set("Quantity", static_cast<double>(quantity)).Set("Amount", Money(int64_t{item.costCents} * quantity)));
      }
      for (int month = 1; month <= 3; ++month) {
        // Whole dollars from 800 to 4,000. The same amount goes to the job and, negated, to
        // recovered wages, so the pair cancels.
        const int64_t labour = int64_t{dice_.Roll(800, 4000)} * 100;
        const int32_t day = DayNumber(2021, month, 25);
        Post("WIP", job, kPeriods[month - 1], "WP", "LABOUR", labour, day);
        Post("WAGES", "RECOVERED", kPeriods[month - 1], "WP", "LABOUR", -labour, day);
      }
    }
  }

  void Payroll(int copy) {
    const int weeks[] = {5, 12, 19, 26};  // March 2021 pay days (Fridays)
    for (int n = 0; n < 5; ++n) {
      const std::string employee = Serial(kStaff[n].key, copy);
      // The rate rises by 2.50 for each row of the staff table, from 32.00 to 42.00.
      const int32_t rateCents = 3200 + n * 250;
      Write(SampleRecord("Payroll_EmployeeData")
                .Set("EmployeeCode", employee).Set("Status", "ACTIVE").Set("StartDate", DayNumber(2015 + n, 2, 1))
                .Set("HourlyRate", Money(rateCents)).Set("NameKey", employee).Set("Periodicity", "WEEKLY"));
      // Started afresh for each employee. Only the four March weeks are added, so these year
      // figures do not cover January or February.
      int64_t yearTaxable = 0, yearTax = 0;
      for (int week : weeks) {
        char weekEnding[16];
        std::snprintf(weekEnding, sizeof weekEnding, "202103%02d", week);
        // A week is 38 hours. At 32.00 that is 1,216.00 gross, 267.52 tax and 948.48 nett.
        const int64_t gross = int64_t{rateCents} * 38;
        // Multiplying before dividing keeps the cents; the division drops any fraction of one.
        const int64_t tax = gross * 22 / 100;
        yearTaxable += gross;
        yearTax += tax;
        // The year figures already include this week, so in the first week they equal the last-pay
        // figures.
        Write(SampleRecord("Payroll_Totals")
                  .Set("EmployeeCode", employee).Set("WeekEnding", weekEnding).Set("PayCycle", "W1")
                  .Set("LastTaxable", Money(gross)).Set("LastTax", Money(tax)).Set("LastNett", Money(gross - tax))
                  .Set("YearTaxable", Money(yearTaxable)).Set("YearTax", Money(yearTax))
                  .Set("YearNett", Money(yearTaxable - yearTax)).Set("PaidWeekEnding", weekEnding).Set("PaidPayCycle", "W1"));
        const int32_t day = DayNumber(2021, 3, week);
        // Two groups cancel here: the employee's gross against clearing, and general wages against
        // tax withheld plus the nett paid from the bank. This entry alone carries a pay cycle,
        // with four blanks in front of the W1 used in the totals record.
        Post("PAYROLL", employee, kPeriod, "PY", "PAY", gross, day, std::string("    W1"));
        Post("WAGES", "GENERAL", kPeriod, "PY", "PAY", gross, day);
        Post("PAYG", "WITHHELD", kPeriod, "PY", "PAY", -tax, day);
        Post("BANK", "CHEQUE", kPeriod, "PY", "PAY", -(gross - tax), day);
        Post("PAYROLL", "CLEARING", kPeriod, "PY", "PAY", -gross, day);
      }
    }
  }

  // Forty invoices a copy, with one to four lines each, going round customers and months.
  void Invoices(int copy) {
    for (int n = 0; n < 40; ++n) {
      const std::string debtor = Serial(kCustomers[n % 12].key, copy);
      char document[16];
      std::snprintf(document, sizeof document, "I%07d", ++invoiceNumber_);
      const int month = 1 + n % 3;
      // The day stays between 1 and 28, so it exists in February too.
      const int32_t day = DayNumber(2021, month, 1 + n % 28);
      const int lines = 1 + n % 4;
      int64_t goods = 0;
      for (int line = 1; line <= lines; ++line) {
        // Steps of 7 through 20 products keep the lines of one invoice on different products: n =
        // 0 gives 7, 14, 1 and 8.
        const Item& item = kProducts[(n + line * 7) % 20];
        const std::string code = Serial(item.code, copy);
        const int quantity = dice_.Roll(1, 6);
        const int64_t amount = int64_t{item.priceCents} * quantity;
        goods += amount;
        // Sales lower the stock that purchases raised, for the same copy's product code.
        stock_[code] -= quantity;
        char lineText[16];
        std::snprintf(lineText, sizeof lineText, "%06d", line);
        Write(SampleRecord("Invoice_Line")
                  .Set("Document", document).Set("Line", lineText).Set("ProductCode", code)
                  .Set("Quantity", static_cast<double>(quantity)).Set("Unit", item.unit).Set("Amount", Money(amount))
                  .Set("Description", item.description));
      }
      const int64_t tax = goods / 10;
      const char* period = kPeriods[month - 1];
      Write(SampleRecord("Invoice_Total")
                .Set("Document", document).Set("CustomerKey", debtor).Set("InvoiceDate", day).Set("Period", period)
                .Set("Goods", Money(goods)).Set("Tax", Money(tax)).Set("Total", Money(goods + tax)));
      // The debtor's entry is the full total; sales and tax collected are its two parts with the
      // opposite sign.
      Post("DEBTORS", debtor, period, "20", document, goods + tax, day);
      Post("SALES", "GENERAL", period, "20", document, -goods, day);
      Post("GST", "COLLECTED", period, "20", document, -tax, day);
      debtorBalance_[debtor] += goods + tax;
      // March invoices are left open, since their payment would fall in April, beyond the last
      // entry of kPeriods. As the table starts at 0, kPeriods[month] is the following month: a
      // January invoice is paid on 10 February in period 202102.
      if (month < 3 && n % 2 == 0) {  // paid the month after
        const int32_t paid = DayNumber(2021, month + 1, 10);
        Post("DEBTORS", debtor, kPeriods[month], "RT", document, -(goods + tax), paid);
        Post("BANK", "CHEQUE", kPeriods[month], "RT", document, goods + tax, paid);
        // Takes back what was added above, so the record's balance agrees with the ledger's.
        debtorBalance_[debtor] -= goods + tax;
      }
      lastSale_[debtor] = day;
    }
  }

  // Thirty orders a copy. Steps of 5 through 12 customers reach all of them, because 5 and 12
  // share no factor. Orders leave stock and ledgers alone.
  void Orders(int copy) {
    for (int n = 0; n < 30; ++n) {
      const std::string debtor = Serial(kCustomers[(n * 5) % 12].key, copy);
      char order[16];
      std::snprintf(order, sizeof order, "SO%06d", ++salesOrder_);
      for (int line = 1; line <= 1 + n % 3; ++line) {
        const Item& item = kProducts[(n * 2 + line) % 20];
        const double ordered = dice_.Roll(2, 30);
        // Every third order is shipped in full and rolls nothing here; the others ship from none
        // up to the ordered quantity. The roll depends on the ordered quantity, so that one has to
        // come first.
        const double shipped = n % 3 == 0 ? ordered : static_cast<double>(dice_.Roll(0, static_cast<int>(ordered)));
        char lineText[16];
        std::snprintf(lineText, sizeof lineText, "%06d", line);
        Write(SampleRecord("Order_Line")
                  .Set("CustomerKey", debtor).Set("OrderNumber", order).Set("Line", lineText)
                  .Set("ProductCode", Serial(item.code, copy)).Set("Ordered", ordered)
                  .Set("Price", Money(item.priceCents)).Set("Amount", ordered * Money(item.priceCents))
                  .Set("InProgress", n % 4 == 1 ? 1.0 : 0.0).Set("Shipped", shipped)
                  .Set("Cancelled", 0.0).Set("MaterialCode", item.group));
      }
    }
  }

  // Has to run after the purchases and invoices of all copies, as it writes the final stock.
  void Products() {
    for (int copy = 0; copy < scale_; ++copy) {
      for (const Item& item : kProducts) {
        const std::string code = Serial(item.code, copy);
        const int64_t onHand = stock_[code] + 50;  // opening stock of 50 each
        // The manifest gets the very figure the record gets: 120 bought and 30 sold give 50 + 120
        // - 30 = 140.
        manifest_.stock[code] = onHand;
        Write(SampleRecord("Product")
                  .Set("ProductCode", code).Set("Description", item.description).Set("Unit", item.unit)
                  .Set("Group", item.group).Set("Location", "STORE").Set("OnHand", static_cast<double>(onHand))
                  .Set("Cost", Money(item.costCents)).Set("Price", Money(item.priceCents)));
      }
    }
  }

  // Customers, suppliers and staff share one set of name keys, so a key may stand in only one of
  // their tables.
  void NameRecord(const std::string& key, const Party& party) {
    Write(SampleRecord("NameAddress")
              .Set("NameKey", key).Set("Name", party.name).Set("Street", party.street).Set("Suburb", party.suburb)
              .Set("State", "NSW").Set("Postcode", "2999"));
  }

  // Reads the balances and last sales gathered earlier. A party without any movement is not in the
  // maps, and the lookup then gives it zero.
  void Parties() {
    for (int copy = 0; copy < scale_; ++copy) {
      for (const Party& customer : kCustomers) {
        const std::string key = Serial(customer.key, copy);
        NameRecord(key, customer);
        Write(SampleRecord("Debtor")
                  .Set("DebtorKey", key).Set("Terms", 30).Set("LastSale", lastSale_[key])
                  .Set("Balance", Money(debtorBalance_[key])).Set("CreditLimit", 20000.0).Set("Salesperson", "MANAGER")
                  .Set("Since", DayNumber(2018, 7, 1)));
      }
      for (const Party& supplier : kSuppliers) {
        const std::string key = Serial(supplier.key, copy);
        NameRecord(key, supplier);
        Write(SampleRecord("Creditor")
                  .Set("CreditorKey", key).Set("Balance", Money(creditorBalance_[key])).Set("Terms", 30)
                  .Set("AccountNumber", "HJ-" + key));
      }
      // Staff get a name record only; Payroll has written their employee data under the same key.
      for (const Party& person : kStaff) NameRecord(Serial(person.key, copy), person);
    }
  }

  // The records the desktop client's documents, menus and settings open on, once at any scale.
  void ClientRecords() {
    Write(SampleRecord("NameAddress").Set("NameKey", "SMIJOH").Set("Name", "Smith John").Set("Street", "9 Tern Street")
              .Set("Suburb", "Sandy Cove").Set("State", "NSW").Set("Postcode", "2999"));
    // Raised before use, so the orders are SO2001 to SO2004. Orders pads its numbers to six
    // digits, as in SO000001, so the two series cannot meet.
    int orderNumber = 2000;
    for (const CounterAccount& account : kCounterAccounts) {
      Write(SampleRecord("NameAddress").Set("NameKey", account.key).Set("Name", account.name)
                .Set("Street", "1 Esplanade").Set("Suburb", "Port Melville").Set("State", "NSW").Set("Postcode", "2999"));
      Write(SampleRecord("Debtor").Set("DebtorKey", account.key).Set("Terms", 14).Set("CreditLimit", 5000.0)
                .Set("Salesperson", "CLERK").Set("Since", DayNumber(2021, 2, 1)).Set("DeliveryCode", account.deliveryCode));
      const std::string order = "SO" + std::to_string(++orderNumber);
      // Only the first account's order has lines; the other three get a head with zero totals.
      const int lines = orderNumber == 2001 ? 3 : 0;
      int64_t goods = 0;
      for (int line = 1; line <= lines; ++line) {
        // Takes rows 6, 12 and 18, so more than three lines would run past the table's 20 rows.
        const Item& item = kProducts[line * 6];
        char lineText[16];
        std::snprintf(lineText, sizeof lineText, "%06d", line);
        // The quantity is the line number: 59.90 + 2 x 9.50 + 3 x 32.90 = 177.60, which the head
        // shows with 17.76 tax and a total of 195.36.
        goods += int64_t{item.priceCents} * line;
        Write(SampleRecord("Order_Line")
                  .Set("CustomerKey", account.key).Set("OrderNumber", order).Set("Line", lineText)
                  .Set("ProductCode", item.code).Set("Ordered", static_cast<double>(line))
                  .Set("Price", Money(item.priceCents)).Set("Amount", Money(int64_t{item.priceCents} * line))
                  .Set("InProgress", 0.0).Set("Shipped", 0.0).Set("Cancelled", 0.0).Set("MaterialCode", item.group));
      }
      // Written after the lines because the totals are summed in that loop.
      Write(SampleRecord("Order_Head")
                .Set("CustomerKey", account.key).Set("OrderNumber", order).Set("OrderDate", DayNumber(2021, 3, 16))
                .Set("Reference", "Counter order").Set("Goods", Money(goods)).Set("Tax", Money(goods / 10))
                .Set("Total", Money(goods + goods / 10)));
    }
    Write(SampleRecord("Drawing")
              .Set("DrawingKey", "KITCHEN").Set("CameraDistance", 30000).Set("TranslateX", 5000).Set("TranslateZ", 2500)
              .Set("BrushColour", 0xFFFFFF).Set("AreaLeft", 1000).Set("AreaTop", 1000).Set("AreaRight", 11000)
              .Set("AreaBottom", 6000).Set("AreaUpper", 3600).Set("AreaLower", 6000).Set("TurnAngle", 340)
              .Set("View", 6043).Set("CameraHeight", 10000).Set("PenThickness", 0.35).Set("UnitsPerInch", 1200));
    Write(SampleRecord("SelectedReport").Set("ReportName", "Reports_Debtors").Set("Authority", 2));
    Write(SampleRecord("Feature").Set("Name", "CAD SYMBOL MENU").Set("Value", 1));
    ClerkSettings();
  }

  // The clerk's own settings records; user names in the e-mail and elevation keys are
  // padded with zero bytes, as the client builds those keys.
  void ClerkSettings() {
    // The length has to be given: built from the literal alone, the string would stop at the first
    // zero byte and hold 5 characters, not 12.
    const std::string zeroPadded("CLERK\0\0\0\0\0\0\0", 12);
    Write(SampleRecord("SMTP_Settings")
              .Set("UserName", zeroPadded).Set("Address", "colin@harbourjoinery.example")
              .Set("Server", "mail.harbourjoinery.example").Set("Account", "colin").Set("ReplyTo", "orders")
              .Set("Signature", "Colin Reid, Harbour Joinery").Set("Port", 587).Set("Security", 1).Set("Copies", 1));
    // This key and the two Free records below take the plain name, without padding.
    Write(SampleRecord("FormPrinter").Set("UserName", "CLERK").Set("Printer", "Invoice Printer").Set("Paper", 9)
              .Set("OffsetX", 20).Set("OffsetY", -15));
    Write(SampleRecord("Elevation").Set("UserName", zeroPadded).Set("Level", 1));
    Write(SampleRecord("Shortcut").Set("UserCode", "CLERK").Set("Free", "1").Set("Name", "Sales_Orders"));
    Write(SampleRecord("DocumentMark").Set("UserCode", "CLERK").Set("Free", "1").Set("Name", "Sales_Invoices"));
  }

  int scale_;
  const RecordSink& sink_;
  Manifest& manifest_;
  Dice dice_;
  // Shared by all copies and raised before use, so each series starts at 1 and goes on through the
  // whole company.
  int invoiceNumber_ = 0, purchaseNumber_ = 0, purchaseOrder_ = 0, salesOrder_ = 0;
  // Stock is in units and the balances are in cents, both before conversion for a record.
  std::map<std::string, int64_t> stock_, debtorBalance_, creditorBalance_;
  std::map<std::string, int32_t> lastSale_;
};

// The sign is written separately because dividing drops it for small amounts: -5 cents would give
// 0 for the whole part, and the text has to be "-0.05".
std::string Cents(int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(std::llabs(cents) / 100),
                static_cast<long long>(std::llabs(cents) % 100));
  return text;
}

}  // namespace

// A scale of 0 makes only the records that do not depend on it, such as users and counter
// accounts. Counts and balances are added to what the manifest holds, so it should start empty.
void MakeHarbourJoinery(int scale, const RecordSink& sink, Manifest& manifest) {
  Company(scale, sink, manifest).Make();
}

// The scale serves only for the heading; the figures are those gathered while the company was
// made.
std::string Manifest::Text(int scale) const {
  std::string text = "# Harbour Joinery Pty Ltd, sample company at " + std::to_string(scale) +
                     "x; balances up to period 202103\n";
  // Sums the counts of all record names for the closing "count all" line.
  long total = 0;
  for (const auto& [name, count] : counts) {
    text += "count " + name + " " + std::to_string(count) + "\n";
    total += count;
  }
  text += "count all " + std::to_string(total) + "\n";
  for (const auto& [account, cents] : balances) text += "balance " + account + " " + Cents(cents) + "\n";
  for (const auto& [code, units] : stock) text += "stock " + code + " " + std::to_string(units) + "\n";
  return text;
}
