/*
 * Keeps one article record in memory as independent values, reachable through typed C++ accessors
 * or by name through Qt's property system. Both ways end in the same getter and setter, which copy
 * one private member out or in without a check, a conversion or a signal. Writing one value never
 * updates another, so setters may be called in any order and the caller keeps related values
 * consistent. The invokable methods neither read nor change those values, so filling the record is
 * wholly the caller's work.
 */
#pragma once
// A record of one ERP article: 73 properties named as the members of the ERP's article object,
// each storing and returning its value (0, empty text or the zero date until written), and
// seven methods that do nothing (the Boolean ones answer False; Ler fills nothing). No member
// of the library creates, fills or reads one, and it is not registered for creation by name.
#include "Currency.h"
#include "DateTime.h"
#include <QObject>
#include <QString>
#include <cstdint>

namespace VeltrixNextApi {

// A new value needs four matching pieces: the Q_PROPERTY line, the getter, the setter and the
// private member. Names are case-sensitive when used as text: setProperty with an undeclared name
// returns false and creates a dynamic property on the object, leaving the members alone. As a
// QObject the record can't be copied, so it is passed by pointer or reference, and a second record
// has to be filled value by value. No property has a NOTIFY signal, so an observer has to read
// again to see a change.
class NxArtigo : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint16 Web READ Web WRITE setWeb)
    Q_PROPERTY(qint16 StatIs READ StatIs WRITE setStatIs)
    Q_PROPERTY(VBA::Currency UltBru READ UltBru WRITE setUltBru)
    Q_PROPERTY(QString MedVer READ MedVer WRITE setMedVer)
    Q_PROPERTY(QString TmHor READ TmHor WRITE setTmHor)
    Q_PROPERTY(QString CodRef READ CodRef WRITE setCodRef)
    Q_PROPERTY(QString ElVer READ ElVer WRITE setElVer)
    Q_PROPERTY(QString ElHor READ ElHor WRITE setElHor)
    Q_PROPERTY(VBA::Currency CFact READ CFact WRITE setCFact)
    Q_PROPERTY(qint16 PraExe READ PraExe WRITE setPraExe)
    Q_PROPERTY(qint16 TpValor READ TpValor WRITE setTpValor)
    Q_PROPERTY(qint16 Inacti READ Inacti WRITE setInacti)
    Q_PROPERTY(QString CntCom READ CntCom WRITE setCntCom)
    Q_PROPERTY(QString CntVen READ CntVen WRITE setCntVen)
    Q_PROPERTY(qint16 ArtOuD READ ArtOuD WRITE setArtOuD)
    Q_PROPERTY(VBA::Currency PcmSI READ PcmSI WRITE setPcmSI)
    Q_PROPERTY(VBA::Currency PcmCI READ PcmCI WRITE setPcmCI)
    Q_PROPERTY(VBA::Currency PvpSIV READ PvpSIV WRITE setPvpSIV)
    Q_PROPERTY(VBA::Currency PvpCIV READ PvpCIV WRITE setPvpCIV)
    Q_PROPERTY(QString CnMvIn READ CnMvIn WRITE setCnMvIn)
    Q_PROPERTY(VBA::Currency Valor READ Valor WRITE setValor)
    Q_PROPERTY(VBA::Date DtExMi READ DtExMi WRITE setDtExMi)
    Q_PROPERTY(qint16 PrzApr READ PrzApr WRITE setPrzApr)
    Q_PROPERTY(qint16 Dias52 READ Dias52 WRITE setDias52)
    Q_PROPERTY(qint16 DiasPe READ DiasPe WRITE setDiasPe)
    Q_PROPERTY(qint16 DiasSk READ DiasSk WRITE setDiasSk)
    Q_PROPERTY(VBA::Currency CustFx READ CustFx WRITE setCustFx)
    Q_PROPERTY(VBA::Currency QtdMin READ QtdMin WRITE setQtdMin)
    Q_PROPERTY(VBA::Currency ExMinP READ ExMinP WRITE setExMinP)
    Q_PROPERTY(qint16 PrzEnt READ PrzEnt WRITE setPrzEnt)
    Q_PROPERTY(QString UnVnd READ UnVnd WRITE setUnVnd)
    Q_PROPERTY(QString UnCmp READ UnCmp WRITE setUnCmp)
    Q_PROPERTY(VBA::Currency FactTr READ FactTr WRITE setFactTr)
    Q_PROPERTY(VBA::Currency FactEm READ FactEm WRITE setFactEm)
    Q_PROPERTY(QString UnTran READ UnTran WRITE setUnTran)
    Q_PROPERTY(QString UnEmb READ UnEmb WRITE setUnEmb)
    Q_PROPERTY(QString UnBase READ UnBase WRITE setUnBase)
    Q_PROPERTY(qint16 TpBem READ TpBem WRITE setTpBem)
    Q_PROPERTY(VBA::Date DtSaid READ DtSaid WRITE setDtSaid)
    Q_PROPERTY(VBA::Date DtEntr READ DtEntr WRITE setDtEntr)
    Q_PROPERTY(QString Fornec READ Fornec WRITE setFornec)
    Q_PROPERTY(QString CntInv READ CntInv WRITE setCntInv)
    Q_PROPERTY(VBA::Currency PontoE READ PontoE WRITE setPontoE)
    Q_PROPERTY(VBA::Currency Custos READ Custos WRITE setCustos)
    Q_PROPERTY(VBA::Currency Volume READ Volume WRITE setVolume)
    Q_PROPERTY(VBA::Currency Peso READ Peso WRITE setPeso)
    Q_PROPERTY(QString Grupo READ Grupo WRITE setGrupo)
    Q_PROPERTY(VBA::Currency StkRep READ StkRep WRITE setStkRep)
    Q_PROPERTY(QString CodPau READ CodPau WRITE setCodPau)
    Q_PROPERTY(VBA::Date DtUltC READ DtUltC WRITE setDtUltC)
    Q_PROPERTY(qint16 CtrSto READ CtrSto WRITE setCtrSto)
    Q_PROPERTY(QString SubFam READ SubFam WRITE setSubFam)
    Q_PROPERTY(QString Famili READ Famili WRITE setFamili)
    Q_PROPERTY(QString BlNota READ BlNota WRITE setBlNota)
    Q_PROPERTY(QString Observ READ Observ WRITE setObserv)
    Q_PROPERTY(qint16 DecQua READ DecQua WRITE setDecQua)
    Q_PROPERTY(QString ArtAss READ ArtAss WRITE setArtAss)
    Q_PROPERTY(QString ArtSub READ ArtSub WRITE setArtSub)
    Q_PROPERTY(VBA::Currency StMax READ StMax WRITE setStMax)
    Q_PROPERTY(QString TCompo READ TCompo WRITE setTCompo)
    Q_PROPERTY(QString CnComp READ CnComp WRITE setCnComp)
    Q_PROPERTY(QString CnVend READ CnVend WRITE setCnVend)
    Q_PROPERTY(VBA::Currency StMin READ StMin WRITE setStMin)
    Q_PROPERTY(VBA::Currency UltPmp READ UltPmp WRITE setUltPmp)
    Q_PROPERTY(VBA::Currency StDisp READ StDisp WRITE setStDisp)
    Q_PROPERTY(QString Formul READ Formul WRITE setFormul)
    Q_PROPERTY(VBA::Currency Prstnd READ Prstnd WRITE setPrstnd)
    Q_PROPERTY(VBA::Currency UltPrc READ UltPrc WRITE setUltPrc)
    Q_PROPERTY(qint16 IVA READ IVA WRITE setIVA)
    Q_PROPERTY(QString Nome READ Nome WRITE setNome)
    Q_PROPERTY(QString Abrev READ Abrev WRITE setAbrev)
    Q_PROPERTY(qint32 Numero READ Numero WRITE setNumero)
    Q_PROPERTY(QString Codigo READ Codigo WRITE setCodigo)
public:
    // Q_INVOKABLE lets this method and the six below be called by name through
    // QMetaObject::invokeMethod as well as directly. It returns nothing and keeps no error state,
    // so a caller learns nothing from it.
    Q_INVOKABLE void UltimoErro() {}
    Q_INVOKABLE bool Herdar() { return false; }
    Q_INVOKABLE bool Remover() { return false; }
    // The answer does not depend on the contents: a fully written record gets the same false as a
    // new one.
    Q_INVOKABLE bool Validar() { return false; }
    // Scod stays in the signature so that calls passing a code still match, and Q_UNUSED silences
    // the compiler's warning about it. The text is dropped: Codigo and the other values stay as
    // they were.
    Q_INVOKABLE bool Ler(QString Scod) { Q_UNUSED(Scod); return false; }
    Q_INVOKABLE bool Alterar() { return false; }
    // False here, as in Alterar and Remover, comes with no effect on the record, which can still
    // be read and written afterwards.
    Q_INVOKABLE bool Inserir() { return false; }

    int16_t Web() const { return m_Web; }
    // The 16-bit setters take -32768 to 32767. A wider integer is narrowed at the call, before the
    // setter runs: 40000 arrives as -25536, so the caller has to check the range beforehand.
    void setWeb(int16_t v) { m_Web = v; }
    int16_t StatIs() const { return m_StatIs; }
    void setStatIs(int16_t v) { m_StatIs = v; }
    // The Currency getters return a copy, so changing the result does not change the record; the
    // new amount has to go back through the setter.
    VBA::Currency UltBru() const { return m_UltBru; }
    void setUltBru(VBA::Currency v) { m_UltBru = v; }
    QString MedVer() const { return m_MedVer; }
    // Text is taken by const reference and then assigned. QString shares its data until one side
    // changes, so the assignment is cheap, and later edits to the caller's string do not reach the
    // record.
    void setMedVer(const QString& v) { m_MedVer = v; }
    QString TmHor() const { return m_TmHor; }
    void setTmHor(const QString& v) { m_TmHor = v; }
    QString CodRef() const { return m_CodRef; }
    void setCodRef(const QString& v) { m_CodRef = v; }
    QString ElVer() const { return m_ElVer; }
    void setElVer(const QString& v) { m_ElVer = v; }
    QString ElHor() const { return m_ElHor; }
    void setElHor(const QString& v) { m_ElHor = v; }
    VBA::Currency CFact() const { return m_CFact; }
    void setCFact(VBA::Currency v) { m_CFact = v; }
    int16_t PraExe() const { return m_PraExe; }
    void setPraExe(int16_t v) { m_PraExe = v; }
    int16_t TpValor() const { return m_TpValor; }
    void setTpValor(int16_t v) { m_TpValor = v; }
    int16_t Inacti() const { return m_Inacti; }
    void setInacti(int16_t v) { m_Inacti = v; }
    // CntCom and CntVen are separate members from CnComp and CnVend further down, despite the
    // close spelling. Writing one pair leaves the other as it was, so check the exact name when
    // adding a call.
    QString CntCom() const { return m_CntCom; }
    void setCntCom(const QString& v) { m_CntCom = v; }
    QString CntVen() const { return m_CntVen; }
    void setCntVen(const QString& v) { m_CntVen = v; }
    int16_t ArtOuD() const { return m_ArtOuD; }
    void setArtOuD(int16_t v) { m_ArtOuD = v; }
    // PcmSI, PcmCI, PvpSIV and PvpCIV are four stored amounts. None is calculated from another or
    // from IVA, so a caller that changes one must write the others it wants to keep in step.
    VBA::Currency PcmSI() const { return m_PcmSI; }
    void setPcmSI(VBA::Currency v) { m_PcmSI = v; }
    VBA::Currency PcmCI() const { return m_PcmCI; }
    void setPcmCI(VBA::Currency v) { m_PcmCI = v; }
    VBA::Currency PvpSIV() const { return m_PvpSIV; }
    void setPvpSIV(VBA::Currency v) { m_PvpSIV = v; }
    VBA::Currency PvpCIV() const { return m_PvpCIV; }
    void setPvpCIV(VBA::Currency v) { m_PvpCIV = v; }
    QString CnMvIn() const { return m_CnMvIn; }
    void setCnMvIn(const QString& v) { m_CnMvIn = v; }
    // Valor and TpValor are held apart: setting either does not reset or reinterpret the other.
    VBA::Currency Valor() const { return m_Valor; }
    void setValor(VBA::Currency v) { m_Valor = v; }
    VBA::Date DtExMi() const { return m_DtExMi; }
    // The date setters accept whatever date they are given and do not compare it with the record's
    // other dates. A zero date written on purpose looks the same as one never written.
    void setDtExMi(VBA::Date v) { m_DtExMi = v; }
    int16_t PrzApr() const { return m_PrzApr; }
    void setPrzApr(int16_t v) { m_PrzApr = v; }
    // Negative numbers are stored too, here and in the other 16-bit values; nothing limits them to
    // zero and above.
    int16_t Dias52() const { return m_Dias52; }
    void setDias52(int16_t v) { m_Dias52 = v; }
    int16_t DiasPe() const { return m_DiasPe; }
    void setDiasPe(int16_t v) { m_DiasPe = v; }
    int16_t DiasSk() const { return m_DiasSk; }
    void setDiasSk(int16_t v) { m_DiasSk = v; }
    VBA::Currency CustFx() const { return m_CustFx; }
    void setCustFx(VBA::Currency v) { m_CustFx = v; }
    VBA::Currency QtdMin() const { return m_QtdMin; }
    void setQtdMin(VBA::Currency v) { m_QtdMin = v; }
    VBA::Currency ExMinP() const { return m_ExMinP; }
    void setExMinP(VBA::Currency v) { m_ExMinP = v; }
    int16_t PrzEnt() const { return m_PrzEnt; }
    void setPrzEnt(int16_t v) { m_PrzEnt = v; }
    // The five texts UnVnd, UnCmp, UnTran, UnEmb and UnBase are not checked against each other or
    // against a list, and one left unwritten stays empty rather than falling back on another.
    QString UnVnd() const { return m_UnVnd; }
    void setUnVnd(const QString& v) { m_UnVnd = v; }
    QString UnCmp() const { return m_UnCmp; }
    void setUnCmp(const QString& v) { m_UnCmp = v; }
    // FactTr and FactEm start at 0, not 1, so code that divides by either must make sure it was
    // written first.
    VBA::Currency FactTr() const { return m_FactTr; }
    void setFactTr(VBA::Currency v) { m_FactTr = v; }
    VBA::Currency FactEm() const { return m_FactEm; }
    void setFactEm(VBA::Currency v) { m_FactEm = v; }
    QString UnTran() const { return m_UnTran; }
    void setUnTran(const QString& v) { m_UnTran = v; }
    QString UnEmb() const { return m_UnEmb; }
    void setUnEmb(const QString& v) { m_UnEmb = v; }
    QString UnBase() const { return m_UnBase; }
    void setUnBase(const QString& v) { m_UnBase = v; }
    int16_t TpBem() const { return m_TpBem; }
    void setTpBem(int16_t v) { m_TpBem = v; }
    VBA::Date DtSaid() const { return m_DtSaid; }
    void setDtSaid(VBA::Date v) { m_DtSaid = v; }
    VBA::Date DtEntr() const { return m_DtEntr; }
    void setDtEntr(VBA::Date v) { m_DtEntr = v; }
    QString Fornec() const { return m_Fornec; }
    void setFornec(const QString& v) { m_Fornec = v; }
    QString CntInv() const { return m_CntInv; }
    void setCntInv(const QString& v) { m_CntInv = v; }
    VBA::Currency PontoE() const { return m_PontoE; }
    void setPontoE(VBA::Currency v) { m_PontoE = v; }
    // Returns the amount last written; it is not a total of other members.
    VBA::Currency Custos() const { return m_Custos; }
    void setCustos(VBA::Currency v) { m_Custos = v; }
    VBA::Currency Volume() const { return m_Volume; }
    void setVolume(VBA::Currency v) { m_Volume = v; }
    VBA::Currency Peso() const { return m_Peso; }
    void setPeso(VBA::Currency v) { m_Peso = v; }
    QString Grupo() const { return m_Grupo; }
    void setGrupo(const QString& v) { m_Grupo = v; }
    VBA::Currency StkRep() const { return m_StkRep; }
    void setStkRep(VBA::Currency v) { m_StkRep = v; }
    QString CodPau() const { return m_CodPau; }
    void setCodPau(const QString& v) { m_CodPau = v; }
    VBA::Date DtUltC() const { return m_DtUltC; }
    void setDtUltC(VBA::Date v) { m_DtUltC = v; }
    int16_t CtrSto() const { return m_CtrSto; }
    void setCtrSto(int16_t v) { m_CtrSto = v; }
    // SubFam can be set while Famili is empty, as neither setter looks at the other.
    QString SubFam() const { return m_SubFam; }
    void setSubFam(const QString& v) { m_SubFam = v; }
    QString Famili() const { return m_Famili; }
    void setFamili(const QString& v) { m_Famili = v; }
    QString BlNota() const { return m_BlNota; }
    void setBlNota(const QString& v) { m_BlNota = v; }
    // The text is kept whole, with its line breaks and at its full length; a reader with a fixed
    // width has to cut it itself.
    QString Observ() const { return m_Observ; }
    void setObserv(const QString& v) { m_Observ = v; }
    // Only stored: the number does not round or reformat QtdMin or the other amounts in the
    // record.
    int16_t DecQua() const { return m_DecQua; }
    void setDecQua(int16_t v) { m_DecQua = v; }
    QString ArtAss() const { return m_ArtAss; }
    void setArtAss(const QString& v) { m_ArtAss = v; }
    QString ArtSub() const { return m_ArtSub; }
    void setArtSub(const QString& v) { m_ArtSub = v; }
    VBA::Currency StMax() const { return m_StMax; }
    // No order is kept between StMin and StMax: writing 10 to StMin and 5 to StMax stores both as
    // given.
    void setStMax(VBA::Currency v) { m_StMax = v; }
    QString TCompo() const { return m_TCompo; }
    void setTCompo(const QString& v) { m_TCompo = v; }
    QString CnComp() const { return m_CnComp; }
    void setCnComp(const QString& v) { m_CnComp = v; }
    QString CnVend() const { return m_CnVend; }
    void setCnVend(const QString& v) { m_CnVend = v; }
    VBA::Currency StMin() const { return m_StMin; }
    void setStMin(VBA::Currency v) { m_StMin = v; }
    VBA::Currency UltPmp() const { return m_UltPmp; }
    void setUltPmp(VBA::Currency v) { m_UltPmp = v; }
    VBA::Currency StDisp() const { return m_StDisp; }
    void setStDisp(VBA::Currency v) { m_StDisp = v; }
    // Held as plain text and not evaluated here, so a malformed one is returned just as it was
    // written.
    QString Formul() const { return m_Formul; }
    void setFormul(const QString& v) { m_Formul = v; }
    VBA::Currency Prstnd() const { return m_Prstnd; }
    void setPrstnd(VBA::Currency v) { m_Prstnd = v; }
    VBA::Currency UltPrc() const { return m_UltPrc; }
    // Writing UltPrc leaves DtUltC, UltPmp and UltBru alone; a caller recording a new price sets
    // each of them itself.
    void setUltPrc(VBA::Currency v) { m_UltPrc = v; }
    int16_t IVA() const { return m_IVA; }
    // Takes a whole number only: a fractional argument such as 5.5 loses its fraction in the
    // conversion to 16 bits and is stored as 5.
    void setIVA(int16_t v) { m_IVA = v; }
    QString Nome() const { return m_Nome; }
    void setNome(const QString& v) { m_Nome = v; }
    // Not derived from Nome, so it stays empty until written even when Nome is set.
    QString Abrev() const { return m_Abrev; }
    void setAbrev(const QString& v) { m_Abrev = v; }
    // The one 32-bit integer of the record: 40000 is kept as it is here, where a 16-bit member
    // could not hold it.
    int32_t Numero() const { return m_Numero; }
    void setNumero(int32_t v) { m_Numero = v; }
    QString Codigo() const { return m_Codigo; }
    // An empty or repeated code is accepted, since the record knows nothing of other records.
    void setCodigo(const QString& v) { m_Codigo = v; }

private:
    // The initialisers on the integer members are needed: no constructor sets them, and without "=
    // 0" a new record would hold indeterminate numbers.
    int16_t m_Web = 0;
    int16_t m_StatIs = 0;
    VBA::Currency m_UltBru{};
    // An unwritten text is a null QString, for which isNull and isEmpty are both true. It compares
    // equal to an empty text, so use isEmpty unless the difference matters.
    QString m_MedVer{};
    QString m_TmHor{};
    QString m_CodRef{};
    QString m_ElVer{};
    QString m_ElHor{};
    VBA::Currency m_CFact{};
    int16_t m_PraExe = 0;
    int16_t m_TpValor = 0;
    int16_t m_Inacti = 0;
    QString m_CntCom{};
    QString m_CntVen{};
    int16_t m_ArtOuD = 0;
    VBA::Currency m_PcmSI{};
    VBA::Currency m_PcmCI{};
    VBA::Currency m_PvpSIV{};
    VBA::Currency m_PvpCIV{};
    QString m_CnMvIn{};
    VBA::Currency m_Valor{};
    // The braces value-initialise the member, so a date starts in a defined state in each new
    // record.
    VBA::Date m_DtExMi{};
    int16_t m_PrzApr = 0;
    int16_t m_Dias52 = 0;
    int16_t m_DiasPe = 0;
    int16_t m_DiasSk = 0;
    VBA::Currency m_CustFx{};
    VBA::Currency m_QtdMin{};
    VBA::Currency m_ExMinP{};
    int16_t m_PrzEnt = 0;
    QString m_UnVnd{};
    QString m_UnCmp{};
    VBA::Currency m_FactTr{};
    VBA::Currency m_FactEm{};
    QString m_UnTran{};
    QString m_UnEmb{};
    QString m_UnBase{};
    int16_t m_TpBem = 0;
    VBA::Date m_DtSaid{};
    VBA::Date m_DtEntr{};
    QString m_Fornec{};
    QString m_CntInv{};
    VBA::Currency m_PontoE{};
    VBA::Currency m_Custos{};
    VBA::Currency m_Volume{};
    VBA::Currency m_Peso{};
    QString m_Grupo{};
    VBA::Currency m_StkRep{};
    QString m_CodPau{};
    VBA::Date m_DtUltC{};
    int16_t m_CtrSto = 0;
    QString m_SubFam{};
    QString m_Famili{};
    QString m_BlNota{};
    QString m_Observ{};
    int16_t m_DecQua = 0;
    QString m_ArtAss{};
    QString m_ArtSub{};
    VBA::Currency m_StMax{};
    QString m_TCompo{};
    QString m_CnComp{};
    QString m_CnVend{};
    VBA::Currency m_StMin{};
    VBA::Currency m_UltPmp{};
    VBA::Currency m_StDisp{};
    QString m_Formul{};
    VBA::Currency m_Prstnd{};
    VBA::Currency m_UltPrc{};
    int16_t m_IVA = 0;
    QString m_Nome{};
    QString m_Abrev{};
    // The width must match the qint32 in the property line and the int32_t in the accessors;
    // narrowing just this member would cut large numbers in the setter.
    int32_t m_Numero = 0;
    QString m_Codigo{};
};

} // namespace VeltrixNextApi
